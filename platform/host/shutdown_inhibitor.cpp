/*
 * Asks the login manager over the system bus for a blocking inhibitor and returns a descriptor
 * that keeps it in force. The steps after the bus is open share one result code: once it is
 * negative the later ones are skipped, and a single check reports the failure. Bus, messages and
 * error sit in scoped owners, so every return releases them.
 */
#include "platform/host/shutdown_inhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>

namespace host {

namespace {

// A login manager that does not answer must not hold the update up for long.
constexpr std::uint64_t kCallTimeoutMicroseconds = 2'000'000;

struct BusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

class CallError {
 public:
  CallError() = default;
  CallError(const CallError&) = delete;
  CallError& operator=(const CallError&) = delete;
  ~CallError() { sd_bus_error_free(&error_); }
  sd_bus_error* get() { return &error_; }
  // The bus error's own message wins; without one the negative result is read as an errno, so -13
  // becomes strerror(13).
  std::string text(int result) const {
    return error_.message != nullptr ? error_.message : std::strerror(-result);
  }

 private:
  // SD_BUS_ERROR_NULL, which is a C compound literal that clang refuses in C++.
  sd_bus_error error_{};
};

}  // namespace

Result<ShutdownInhibitor> ShutdownInhibitor::take() {
  sd_bus* opened = nullptr;
  int result = sd_bus_open_system(&opened);
  // Owned before the result is checked, so the early return releases it too; declared first, it is
  // destroyed after the messages made on it.
  const Bus bus(opened);
  if (result < 0) return Failure{std::string("no system bus: ") + std::strerror(-result)};
  sd_bus_message* made = nullptr;
  result =
      sd_bus_message_new_method_call(bus.get(), &made, "org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", "Inhibit");
  const Message call(made);
  if (result >= 0) {
    result = sd_bus_message_append(call.get(), "ssss", "shutdown:sleep", "battery-dfi-update",
                                   "Battery data flash update in progress", "block");
  }
  CallError callError;
  sd_bus_message* answered = nullptr;
  if (result >= 0)
    result = sd_bus_call(bus.get(), call.get(), kCallTimeoutMicroseconds, callError.get(), &answered);
  const Message reply(answered);
  int fd = -1;
  if (result >= 0) result = sd_bus_message_read(reply.get(), "h", &fd);
  if (result < 0) return Failure{"the login manager did not take the inhibitor: " + callError.text(result)};
  // The reply owns its descriptor; ours outlives it.
  UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  // The copy is numbered 3 or higher, clear of the standard streams.
  if (!own) return Failure{std::string("the inhibitor could not be kept: ") + std::strerror(errno)};
  return ShutdownInhibitor(std::move(own));
}

}  // namespace host
