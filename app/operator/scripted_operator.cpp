#include "app/operator/scripted_operator.h"

#include <algorithm>

#include "app/outcome/failure_cause.h"
#include "ui/resource.h"
#include "ui/update_dialog.h"

namespace app {

namespace {

bool mayStart(std::optional<int> current) { return current && CurrentAllowsDownload(*current); }

}  // namespace

std::optional<int> readoutCurrent(std::u16string_view text) {
  // Nine digits at most keep the value within a 32-bit int: 999999999 still fits.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return value;
}

void ScriptedOperator::opened(host::Dialog&) { stage_ = Stage::WaitingForReadout; }

void ScriptedOperator::changed(host::Dialog&, const host::Control& control) {
  if (control.id == IDC_CURRENT_VALUE) {
    // Counted even when the text shows no current, so that idle can tell a new empty readout from
    // none.
    ++refreshes_;
    lastCurrent_ = readoutCurrent(control.text);
  } else if (control.id == IDC_PROGRESS && control.position != lastProgress_.value_or(0)) {
    lastProgress_ = control.position;
    console_.progress(control.position, control.rangeHigh);
  }
}

void ScriptedOperator::idle(host::Dialog&, host::DialogInput& input) {
  const bool freshReadout = refreshes_ > handledRefreshes_;
  handledRefreshes_ = refreshes_;
  switch (stage_) {
    case Stage::WaitingForReadout:
      if (!freshReadout) return;
      if (waitCurrent_.count() == 0 || mayStart(lastCurrent_)) return download(input);
      stage_ = Stage::WatchingCurrent;
      deadline_ = clock_.now() + waitCurrent_;
      console_.line("waiting up to " + std::to_string(waitCurrent_.count()) +
                    " s for a charging current below " + std::to_string(DOWNLOAD_CURRENT_LIMIT_MA) + " mA");
      return showWaiting();
    case Stage::WatchingCurrent:
      if (freshReadout && mayStart(lastCurrent_)) return download(input);
      if (freshReadout && clock_.now() < deadline_) showWaiting();
      if (clock_.now() >= deadline_) {
        stage_ = Stage::GaveUp;
        input.tap(IDOK);
      }
      return;
    case Stage::NotOpened:
    case Stage::GaveUp:
    case Stage::Downloaded:
      return;
  }
}

std::optional<host::Milliseconds> ScriptedOperator::nextWake() const {
  if (stage_ == Stage::WatchingCurrent) return std::max(deadline_, clock_.now() + host::Milliseconds(1));
  return std::nullopt;
}

// A minute of silence reads as a hang; each readout says what is awaited and for how long.
void ScriptedOperator::showWaiting() {
  const auto left = std::chrono::ceil<std::chrono::seconds>(deadline_ - clock_.now());
  const std::string current =
      lastCurrent_ ? std::to_string(*lastCurrent_) + " mA" : std::string("discharging");
  console_.line("current: " + current + ", waiting for " + allowedCurrentText() + ", " +
                std::to_string(left.count()) + " s left");
}

void ScriptedOperator::download(host::DialogInput& input) {
  stage_ = Stage::Downloaded;
  input.tap(IDC_DOWNLOAD_DFI);
  // The tap's handling has returned: the update and its confirmation are over.
  input.tap(IDOK);
}

}  // namespace app
