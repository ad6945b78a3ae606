#include "app/run/process_secrecy.h"
#include "app/run/standard_streams.h"
#include "app/tool.h"
#include "platform/linux/termination.h"

int main(int argc, char** argv) {
  app::openClosedStandardStreams();
  // Before any thread starts (the dialog's platform plugins start their own).
  host::installTerminationHandling();
  app::protectProcessSecrets();
  app::StandardStreams streams;
  host::sayNoticesOn(streams.errorDescriptor().fd(), streams.errorDescriptor().socket(),
                     streams.errorDescriptor().onDisk());
  const int status = app::runTool(argc, argv, streams.out(), streams.err(), app::Environment::ofProcess());
  app::drainStandardStreams(streams.out(), streams.err());
  return status;
}
