#include "app/outcome/standing_record.h"

#include "gauge/gauge.h"
#include "update/journal.h"
#include "update/update.h"

namespace app {

void settleStandingRecord() {
  // A resume that waits for its image sent nothing after finding the gauge in ROM mode.
  if (!JournalRecordStands() || g_dfiRun.resumeWaits) return;
  int current = 0;
  if (MeasureChargingCurrent(&current)) GaugeShownOutOfRomMode();
}

}  // namespace app
