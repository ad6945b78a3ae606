#include "tests/qt/qt_session.h"

namespace test {

namespace {
QtSession* g_session = nullptr;
}  // namespace

QtSession::QtSession(int& argc, char** argv, bool fullScreen)
    : loaded_(qtui::loadFrontend(argc, argv, {clock_, fullScreen})) {
  g_session = this;
}

QtSession::~QtSession() { g_session = nullptr; }

QtSession& QtSession::current() { return *g_session; }

}  // namespace test
