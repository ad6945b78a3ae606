/*
 * Creates uniquely named folders and lists them under one mutex, so that they can also be removed
 * without their destructors.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace test {

namespace {

std::mutex openMutex;
std::vector<std::filesystem::path>& openFolders() {
  static std::vector<std::filesystem::path> folders;
  return folders;
}

}  // namespace

TempDir::TempDir(const std::filesystem::path& base) {
  std::string pattern = (base / "bdu-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  // mkdtemp has replaced the X's in place, so `pattern` now holds the real name.
  path_ = pattern;
  const std::lock_guard lock(openMutex);
  openFolders().push_back(path_);
}

TempDir::~TempDir() {
  {
    // Unlisted under the lock, but deleted after it is released.
    const std::lock_guard lock(openMutex);
    auto& folders = openFolders();
    folders.erase(std::find(folders.begin(), folders.end(), path_));
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void removeOpenTempDirs() {
  const std::lock_guard lock(openMutex);
  for (const auto& folder : openFolders()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

}  // namespace test
