#include <iostream>

#include "app/run/process_secrecy.h"
#include "app/run/standard_streams.h"
#include "app/tool.h"
#include "platform/host/termination.h"

int main(int argc, char** argv) {
  app::openClosedStandardStreams();
  // Before any thread starts (the dialog's platform plugins start their own).
  host::installTerminationHandling();
  app::protectProcessSecrets();
  return app::runTool(argc, argv, std::cout, std::cerr, app::Environment::ofProcess());
}
