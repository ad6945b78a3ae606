// The login manager's "block" inhibitor spans ROM mode: taken before the gauge is unsealed,
// released right after the ROM-mode exit. A stand-in answers on a private bus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/linux/unique_fd.h"
#include "tests/reliability/watchdog.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_run.h"

namespace {

using test::ScriptedRun;

// dbus-daemon with the session bus's rules, on a socket of the test's own.
class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& folder)
      : socket_(folder / "bus"),
        daemon_("/usr/bin/dbus-daemon",
                {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket_.string()}, {},
                folder / "dbus.out", folder / "dbus.err") {
    // Its socket is bound before it listens: a loaded machine may be asked in between.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!listening() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string address() const { return "unix:path=" + socket_.string(); }

 private:
  bool listening() const {
    const host::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::snprintf(where.sun_path, sizeof where.sun_path, "%s", socket_.c_str());
    return probe && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
  }

  std::filesystem::path socket_;
  test::Child daemon_;
};

// Answers Inhibit with one end of a pipe and keeps the other: its end of file is the release.
struct LoginManagerStandIn {
  const ScriptedRun* run = nullptr;
  int calls = 0;
  std::vector<std::string> arguments;
  bool romModeAtCall = true;
  host::UniqueFd kept;
};

int onMessage(sd_bus_message* message, void* data, sd_bus_error*) {
  if (!sd_bus_message_is_method_call(message, "org.freedesktop.login1.Manager", "Inhibit")) return 0;
  auto& standIn = *static_cast<LoginManagerStandIn*>(data);
  const char* what = nullptr;
  const char* who = nullptr;
  const char* why = nullptr;
  const char* mode = nullptr;
  if (sd_bus_message_read(message, "ssss", &what, &who, &why, &mode) < 0) return 0;
  ++standIn.calls;
  standIn.arguments = {what, who, why, mode};
  std::string error;
  const auto state = standIn.run->stateAfter(error);
  standIn.romModeAtCall = !state || state->romMode;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -errno;
  standIn.kept.reset(ends[0]);
  // The reply carries a copy of the descriptor.
  const int replied = sd_bus_reply_method_return(message, "h", ends[1]);
  ::close(ends[1]);
  return replied < 0 ? replied : 1;
}

struct BusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};

// sd-bus asks for its peer's groups and retries for as long as the answer is ERANGE. A user-mode
// emulator may give that answer for any buffer once the peer has more than one group, so the
// private bus's daemon, which runs as this user, could never be reached.
bool peerGroupsAreReadable() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  std::array<gid_t, 1024> groups{};
  socklen_t size = sizeof groups;
  const bool read =
      ::getsockopt(ends[0], SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) == 0 || errno != ERANGE;
  ::close(ends[0]);
  ::close(ends[1]);
  return read;
}

TEST(ShutdownInhibitor, IsTakenBeforeRomModeAndReleasedRightAfterItsExit) {
  if (!peerGroupsAreReadable())
    GTEST_SKIP()
        << "SO_PEERGROUPS fails with ERANGE even for 1024 groups (qemu-user does so for a peer of more "
           "than one group), and sd-bus retries it without end";
  ScriptedRun run({.base = test::fastScratchBase()});
  const test::Watchdog watchdog("an update with the login manager's stand-in", std::chrono::seconds(60));
  const PrivateBus privateBus(run.folder());
  sd_bus* raw = nullptr;
  ASSERT_GE(sd_bus_new(&raw), 0);
  const std::unique_ptr<sd_bus, BusClose> bus(raw);
  ASSERT_GE(sd_bus_set_address(raw, privateBus.address().c_str()), 0);
  ASSERT_GE(sd_bus_set_bus_client(raw, 1), 0);
  ASSERT_GE(sd_bus_start(raw), 0);
  LoginManagerStandIn standIn;
  standIn.run = &run;
  ASSERT_GE(sd_bus_add_filter(raw, nullptr, onMessage, &standIn), 0);
  ASSERT_GE(sd_bus_request_name(raw, "org.freedesktop.login1", 0), 0);

  run.writeState();
  // With -v and no trace file the trace and the host's own messages share standard error, in order.
  auto arguments = run.arguments({"-v"});
  const auto trace = std::find(arguments.begin(), arguments.end(), "--trace");
  arguments.erase(trace, trace + 2);
  test::Child tool(BDU_TOOL, arguments,
                   {"HOME=" + run.folder().string(), "DBUS_SYSTEM_BUS_ADDRESS=" + privateBus.address()},
                   run.folder() / "out.txt", run.folder() / "err.txt");
  std::optional<int> ended;
  while (!(ended = tool.waitFor(std::chrono::milliseconds(0)))) {
    while (sd_bus_process(raw, nullptr) > 0) {
    }
    sd_bus_wait(raw, 50'000);
  }
  ASSERT_EQ(test::exitStatusOf(*ended), 0) << test::readText(run.folder() / "out.txt");

  EXPECT_EQ(standIn.calls, 1);
  EXPECT_EQ(standIn.arguments, (std::vector<std::string>{"shutdown:sleep", "battery-dfi-update",
                                                         "Battery data flash update in progress", "block"}));
  EXPECT_FALSE(standIn.romModeAtCall);
  char byte = 0;
  EXPECT_EQ(::read(standIn.kept.get(), &byte, 1), 0) << "the inhibitor is still held";

  // On standard error: blocked before the key's first word, released after the last row and the
  // exit, before Impedance Track is enabled.
  const std::string err = test::readText(run.folder() / "err.txt");
  const auto blocked = err.find("Shutdown and sleep blocked during the update");
  const auto released = err.find("Shutdown and sleep no longer blocked");
  ASSERT_NE(blocked, std::string::npos) << err;
  ASSERT_NE(released, std::string::npos) << err;
  EXPECT_GT(blocked, err.find("data= 2 ")) << "before the version query";
  EXPECT_LT(blocked, err.find("\n Dll write   reg= 0 ")) << "before the key's first word";
  EXPECT_GT(released, err.find(" i =31 "));
  EXPECT_LT(released, err.rfind("data= 21 "));
  // In the report; never in a trace file.
  EXPECT_EQ(run.report()["notes"], nlohmann::json::parse(R"(["Shutdown and sleep blocked during the update",
                                                            "Shutdown and sleep no longer blocked"])"));
}

}  // namespace
