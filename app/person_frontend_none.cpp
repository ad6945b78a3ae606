// Built while the tool has no on-screen dialog: a person operator cannot be served.
#include "app/person_frontend.h"

namespace app {

std::unique_ptr<PersonFrontend> openPersonFrontend(int&, char**, host::Clock&, bool, std::string& error) {
  error = "this build has no on-screen dialog; run with --operator auto";
  return nullptr;
}

}  // namespace app
