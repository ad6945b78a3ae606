#pragma once

#include <filesystem>

namespace test {

// A fresh folder under `base`, removed with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path());
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Removes every TempDir still open in this process: for a test program about to abort, whose
// destructors will not run (a folder in /dev/shm would outlive it until the next boot).
void removeOpenTempDirs();

}  // namespace test
