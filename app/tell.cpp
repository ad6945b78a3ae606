#include "app/tell.h"

#include "platform/host/text.h"

namespace app {

void tell(std::ostream& err, std::string_view line) {
  err << "battery-dfi-update: " << host::printable(line) << '\n' << std::flush;
}

}  // namespace app
