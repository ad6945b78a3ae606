/*
 * Shows the last refusal in `said` as an error box, on the given frontend or on one loaded for
 * this call.
 */
#include "app/refusal_box.h"

#include <memory>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/text.h"

namespace app {

void showRefusal(int argc, char** argv, qtui::Frontend* frontend, std::string_view said) {
  constexpr std::string_view prefix = "battery-dfi-update: ";
  // The last prefix counts: "note\nbattery-dfi-update: no bus\n" is shown as "no bus".
  const auto start = said.rfind(prefix);
  std::string_view line = start == std::string_view::npos ? said : said.substr(start + prefix.size());
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  host::RealClock clock;
  // Declared after `clock`, which its options refer to, so it is destroyed first.
  std::unique_ptr<qtui::Frontend> own;
  if (frontend == nullptr) {
    std::string ignored;
    own = qtui::loadFrontend(argc, argv, qtui::FrontendOptions{clock, false}, ignored);
    if (!own) return;
    frontend = own.get();
  }
  frontend->presenter().show(host::MessageBoxRequest{host::toUtf16(line), u"Error"});
}

}  // namespace app
