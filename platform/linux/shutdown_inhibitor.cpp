#include "platform/linux/shutdown_inhibitor.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace host {

namespace {

// A login manager that does not answer must not hold the update up for long.
constexpr std::uint64_t kCallTimeoutMicroseconds = 2'000'000;

// The sd-bus calls the inhibitor makes, from libsystemd loaded when the first one is taken: only
// an update needs it, and its chain of libraries would cost every start of the tool.
struct SdBus {
  decltype(&sd_bus_open_system) openSystem;
  decltype(&sd_bus_flush_close_unref) flushCloseUnref;
  decltype(&sd_bus_message_new_method_call) newMethodCall;
  decltype(&sd_bus_message_append) append;
  decltype(&sd_bus_call) call;
  decltype(&sd_bus_message_read) read;
  decltype(&sd_bus_message_unref) messageUnref;
  decltype(&sd_bus_error_free) errorFree;
};

template <typename Function>
bool look(void* library, const char* name, Function& into) {
  into = reinterpret_cast<Function>(::dlsym(library, name));
  return into != nullptr;
}

// libsystemd's calls, or why it could not be loaded.
struct LoadedSdBus {
  std::optional<SdBus> calls;
  std::string why;
};

LoadedSdBus loadSdBus() {
  void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return {std::nullopt, ::dlerror()};
  SdBus calls{};
  if (look(library, "sd_bus_open_system", calls.openSystem) &&
      look(library, "sd_bus_flush_close_unref", calls.flushCloseUnref) &&
      look(library, "sd_bus_message_new_method_call", calls.newMethodCall) &&
      look(library, "sd_bus_message_append", calls.append) && look(library, "sd_bus_call", calls.call) &&
      look(library, "sd_bus_message_read", calls.read) &&
      look(library, "sd_bus_message_unref", calls.messageUnref) &&
      look(library, "sd_bus_error_free", calls.errorFree))
    return {calls, ""};
  std::string why = ::dlerror();
  ::dlclose(library);
  return {std::nullopt, why};
}

// Loaded once, and kept for the process.
const LoadedSdBus& sdBus() {
  static const LoadedSdBus loaded = loadSdBus();
  return loaded;
}

// Where sd-bus would look for the system bus: without a socket there, nothing is loaded.
bool systemBusMayBeThere() {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  return ::access("/run/dbus/system_bus_socket", F_OK) == 0;
}

class CallError {
 public:
  explicit CallError(const SdBus& sd) : sd_(sd) {}
  CallError(const CallError&) = delete;
  CallError& operator=(const CallError&) = delete;
  ~CallError() { sd_.errorFree(&error_); }
  sd_bus_error* get() { return &error_; }
  std::string text(int result) const {
    return error_.message != nullptr ? error_.message : std::strerror(-result);
  }

 private:
  const SdBus& sd_;
  // SD_BUS_ERROR_NULL, which is a C compound literal that clang refuses in C++.
  sd_bus_error error_{};
};

}  // namespace

Result<ShutdownInhibitor> ShutdownInhibitor::take() {
  if (!systemBusMayBeThere()) return Failure{std::string("no system bus: ") + std::strerror(ENOENT)};
  const LoadedSdBus& loaded = sdBus();
  if (!loaded.calls) return Failure{"no sd-bus to reach the login manager: " + loaded.why};
  const SdBus& sd = *loaded.calls;
  const auto closeBus = [&sd](sd_bus* bus) { sd.flushCloseUnref(bus); };
  const auto unrefMessage = [&sd](sd_bus_message* message) { sd.messageUnref(message); };
  using Bus = std::unique_ptr<sd_bus, decltype(closeBus)>;
  using Message = std::unique_ptr<sd_bus_message, decltype(unrefMessage)>;

  sd_bus* opened = nullptr;
  int result = sd.openSystem(&opened);
  const Bus bus(opened, closeBus);
  if (result < 0) return Failure{std::string("no system bus: ") + std::strerror(-result)};
  sd_bus_message* made = nullptr;
  result = sd.newMethodCall(bus.get(), &made, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "Inhibit");
  const Message call(made, unrefMessage);
  if (result >= 0) {
    result = sd.append(call.get(), "ssss", "shutdown:sleep", "battery-dfi-update",
                       "Battery data flash update in progress", "block");
  }
  CallError callError(sd);
  sd_bus_message* answered = nullptr;
  if (result >= 0)
    result = sd.call(bus.get(), call.get(), kCallTimeoutMicroseconds, callError.get(), &answered);
  const Message reply(answered, unrefMessage);
  int fd = -1;
  if (result >= 0) result = sd.read(reply.get(), "h", &fd);
  if (result < 0) return Failure{"the login manager did not take the inhibitor: " + callError.text(result)};
  // The reply owns its descriptor; ours outlives it.
  UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  if (!own) return Failure{std::string("the inhibitor could not be kept: ") + std::strerror(errno)};
  return ShutdownInhibitor(std::move(own));
}

}  // namespace host
