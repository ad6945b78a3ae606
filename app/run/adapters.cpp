#include "app/run/adapters.h"

#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace app {

std::vector<std::filesystem::path> adaptersPresent(const std::filesystem::path& devices) {
  constexpr std::string_view prefix = "i2c-";
  std::vector<std::pair<unsigned, std::filesystem::path>> found;
  std::error_code code;
  // With the error code given, a folder that cannot be opened yields an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(devices, code)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    unsigned number = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    // The rest of the name must be a number to its last character: "i2c-10" gives 10, while
    // "i2c-", "i2c-1x" and a number too large for `unsigned` are skipped.
    if (first == last || error != std::errc() || end != last) continue;
    found.emplace_back(number, entry.path());
  }
  // Pairs sort by number first, so i2c-2 comes before i2c-10; sorted as text, the paths would come
  // the other way round.
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> result;
  for (auto& [number, path] : found) result.push_back(std::move(path));
  return result;
}

std::string adaptersPresentText(const std::filesystem::path& devices) {
  const auto adapters = adaptersPresent(devices);
  if (adapters.empty())
    return "no I2C adapter is present in " + devices.string() + " (sudo modprobe i2c-dev makes them appear)";
  std::string text = "adapters present:";
  for (const auto& adapter : adapters)
    text += (&adapter == &adapters.front() ? " " : ", ") + adapter.string();
  return text;
}

std::string joinGroupHint(const std::filesystem::path& adapter) {
  struct ::stat facts {};
  if (::stat(adapter.c_str(), &facts) != 0) return "join the group that owns it and log in again";
  // getgrgid_r() puts the strings of `entry` in this buffer, so it must outlive the use of
  // `gr_name`.
  std::array<char, 4096> buffer{};
  struct ::group entry {};
  struct ::group* found = nullptr;
  // A group without an entry is no error to getgrgid_r(): it returns 0 and leaves `found` null.
  // The group's number is told then, as it is when the call fails.
  if (::getgrgid_r(facts.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return "it belongs to group " + std::to_string(facts.st_gid) + ": join that group and log in again";
  const std::string name = found->gr_name;
  return "it belongs to the group " + name + ": join it with 'sudo usermod -aG " + name +
         " $USER' and log in again";
}

}  // namespace app
