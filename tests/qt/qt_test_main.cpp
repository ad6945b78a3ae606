#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/qt/qt_session.h"

// As --fullscreen loads the frontend: boxes inside the dialog's window.
#ifndef BDU_QT_TEST_FULL_SCREEN
#define BDU_QT_TEST_FULL_SCREEN 0
#endif

int main(int argc, char** argv) {
  // Test discovery runs this program at build time without the tests' environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  test::QtSession session(argc, argv, BDU_QT_TEST_FULL_SCREEN != 0);
  if (!session.loaded()) {
    std::fprintf(stderr, "test_qt: %s\n", session.error().c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
