#pragma once

#include <filesystem>
#include <vector>

namespace app {

// What a start made on disk (folders, the emulated gauge's files, its lock file), so that a start
// refused after making them leaves the disk as it found it.
class MadeOnStart {
 public:
  MadeOnStart() = default;
  MadeOnStart(const MadeOnStart&) = delete;
  MadeOnStart& operator=(const MadeOnStart&) = delete;

  // Makes the folders of `path` that are missing, each one kept in mind; false when one could not be
  // made (`code` says why).
  bool makeFolders(const std::filesystem::path& path, std::error_code& code);
  // `path` did not exist before this start made it.
  void madeFile(std::filesystem::path path);
  // The start was refused: files removed, then the folders made for them, deepest first. A folder
  // that holds anything else is left.
  void takeBack();
  // The run started: what it made is its own now.
  void keep();

 private:
  std::vector<std::filesystem::path> folders_;
  std::vector<std::filesystem::path> files_;
};

}  // namespace app
