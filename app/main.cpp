#include <iostream>

#include "app/tool.h"

int main(int argc, char** argv) {
  return app::runTool(argc, argv, std::cout, std::cerr, app::Environment::ofProcess());
}
