#include "app/run/recorded_taps.h"

#include "ui/resource.h"

namespace app {

bool RecordedTaps::tap(int id) {
  if (id != IDC_DOWNLOAD_DFI) return dialog_.tap(id);
  const UpdateRecorder::Started started = recorder_.starting();
  if (!dialog_.tap(id)) return false;
  recorder_.returned(started);
  return true;
}

void RecordingRenderer::run(host::Dialog& dialog, host::DialogInput& input) {
  RecordedTaps taps(input, recorder_);
  inner_.run(dialog, taps);
}

}  // namespace app
