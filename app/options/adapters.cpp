#include "app/options/adapters.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <optional>
#include <utility>

#include "platform/linux/unique_fd.h"

namespace app {

namespace {

// The adapter's name as the kernel gives it; empty when it cannot be read.
std::string nameOf(const std::filesystem::path& node, const AdapterFolders& folders) {
  std::ifstream file(folders.names / node.filename() / "name");
  std::string name;
  std::getline(file, name);
  return name;
}

// The value of `key` in a sysfs uevent file's KEY=VALUE lines; empty when absent.
std::string ueventValue(const std::filesystem::path& folder, std::string_view key) {
  std::ifstream file(folder / "uevent");
  for (std::string line; std::getline(file, line);) {
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
      return line.substr(key.size() + 1);
  }
  return {};
}

std::string firstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "CP2112 SMBus Bridge on hidrawN" for "... on hidraw3": the number follows plug order.
std::string withoutPlugOrder(const std::string& name) {
  constexpr std::string_view hidraw = "hidraw";
  const auto at = name.rfind(hidraw);
  if (at == std::string::npos || at + hidraw.size() == name.size()) return name;
  if (!allDigits(std::string_view(name).substr(at + hidraw.size()))) return name;
  return name.substr(0, at) + "hidrawN";
}

// Whether the adapter takes plain I2C messages; unknown where it cannot be opened. Asking sends
// nothing on the bus.
std::optional<bool> speaksPlainI2c(const std::filesystem::path& node) {
  const host::UniqueFd fd(::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
  unsigned long functions = 0;
  if (!fd || ::ioctl(fd.get(), I2C_FUNCS, &functions) != 0) return std::nullopt;
  return (functions & I2C_FUNC_I2C) != 0;
}

}  // namespace

std::optional<std::filesystem::path> adapterNumbered(const std::string& bus, const AdapterFolders& folders) {
  const std::string number = bus.starts_with("i2c-") ? bus.substr(4) : bus;
  if (number.empty() || number.size() > 6 || !allDigits(number)) return std::nullopt;
  return folders.devices / ("i2c-" + number);
}

AdapterIdentity identityOf(const std::filesystem::path& node, const AdapterFolders& folders) {
  std::error_code error;
  auto at = std::filesystem::canonical(folders.names / node.filename() / "device", error);
  if (error) return {};
  for (; at.has_relative_path(); at = at.parent_path()) {
    AdapterIdentity found{ueventValue(at, "HID_UNIQ"), ueventValue(at, "HID_PHYS")};
    if (!found.serial.empty() || !found.port.empty()) return found;
    // A USB device: its folder is named for its port.
    if (std::filesystem::exists(at / "devpath", error))
      return {firstLine(at / "serial"), at.filename().string()};
  }
  return {};
}

std::vector<std::filesystem::path> adaptersPresent(const std::filesystem::path& devices) {
  constexpr std::string_view prefix = "i2c-";
  std::vector<std::pair<unsigned, std::filesystem::path>> found;
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(devices, code)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    unsigned number = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (first == last || error != std::errc() || end != last) continue;
    found.emplace_back(number, entry.path());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> result;
  for (auto& [number, path] : found) result.push_back(std::move(path));
  return result;
}

std::string adaptersPresentText(const AdapterFolders& folders) {
  const auto adapters = adaptersPresent(folders.devices);
  if (adapters.empty())
    return "no I2C adapter is present in " + folders.devices.string() +
           " (sudo modprobe i2c-dev makes them appear)";
  std::string text = "adapters present:";
  for (const auto& adapter : adapters) {
    text += (&adapter == &adapters.front() ? " " : ", ") + adapter.string();
    std::vector<std::string> facts;
    if (const std::string name = nameOf(adapter, folders); !name.empty()) facts.push_back(name);
    if (const auto plain = speaksPlainI2c(adapter)) facts.emplace_back(*plain ? "plain I2C" : "SMBus only");
    const AdapterIdentity identity = identityOf(adapter, folders);
    if (!identity.serial.empty()) facts.push_back("serial " + identity.serial);
    if (!identity.port.empty()) facts.push_back("port " + identity.port);
    for (const auto& fact : facts) text += (&fact == &facts.front() ? " (" : ", ") + fact;
    if (!facts.empty()) text += ")";
  }
  return text;
}

std::string adapterListing(const AdapterFolders& folders) {
  const auto known = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
  std::string listing;
  for (const auto& adapter : adaptersPresent(folders.devices)) {
    const auto plain = speaksPlainI2c(adapter);
    const AdapterIdentity identity = identityOf(adapter, folders);
    listing += adapter.string() + "\t" + known(nameOf(adapter, folders)) + "\t" +
               (plain ? (*plain ? "plain I2C" : "SMBus only") : "-") + "\t" + known(identity.serial) + "\t" +
               known(identity.port) + "\n";
  }
  return listing;
}

Result<std::filesystem::path> adapterNamed(const std::string& bus, const AdapterFolders& folders) {
  const auto form = [&bus](std::string_view prefix) { return bus.starts_with(prefix); };
  const bool bySerial = form("serial:");
  const bool byPort = form("port:");
  const std::string wanted = bySerial ? bus.substr(7) : byPort ? bus.substr(5) : withoutPlugOrder(bus);
  std::vector<std::filesystem::path> fitting;
  for (const auto& adapter : adaptersPresent(folders.devices)) {
    const AdapterIdentity identity = bySerial || byPort ? identityOf(adapter, folders) : AdapterIdentity{};
    const std::string has = bySerial ? identity.serial
                            : byPort ? identity.port
                                     : withoutPlugOrder(nameOf(adapter, folders));
    if (!wanted.empty() && has == wanted) fitting.push_back(adapter);
  }
  if (fitting.size() == 1) return fitting.front();
  const bool several = !fitting.empty();
  const std::string what = bySerial ? (several ? "have" : "has") + std::string(" the serial number \"")
                           : byPort ? (several ? "are" : "is") + std::string(" plugged into port \"")
                                    : (several ? "are" : "is") + std::string(" named \"");
  std::string why = (several ? std::to_string(fitting.size()) + " I2C adapters " : "no I2C adapter ") + what +
                    wanted + "\"";
  if (several)
    why += bySerial || byPort || wanted == bus
               ? ": give one by its path"
               : " (the number follows plug order): give one by serial:, port: or its path";
  return HostError{Refusal::Setup, why + "; " + adaptersPresentText(folders)};
}

std::string joinGroupHint(const std::filesystem::path& adapter) {
  struct ::stat facts {};
  if (::stat(adapter.c_str(), &facts) != 0) return "join the group that owns it and log in again";
  std::array<char, 4096> buffer{};
  struct ::group entry {};
  struct ::group* found = nullptr;
  if (::getgrgid_r(facts.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return "it belongs to group " + std::to_string(facts.st_gid) + ": join that group and log in again";
  const std::string name = found->gr_name;
  return "it belongs to the group " + name + ": join it with 'sudo usermod -aG " + name +
         " $USER' and log in again";
}

}  // namespace app
