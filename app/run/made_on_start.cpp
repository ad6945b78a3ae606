#include "app/run/made_on_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace app {

bool MadeOnStart::makeFolders(const std::filesystem::path& path, std::error_code& code) {
  std::vector<std::filesystem::path> missing;
  for (auto folder = path; !folder.empty() && !std::filesystem::exists(folder, code);
       folder = folder.parent_path()) {
    missing.push_back(folder);
    if (folder == folder.parent_path()) break;
  }
  code.clear();
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    if (::mkdir(folder->c_str(), 0777) == 0) {
      folders_.push_back(*folder);
    } else if (errno != EEXIST) {
      code = std::error_code(errno, std::generic_category());
      return false;
    }
  }
  return true;
}

void MadeOnStart::madeFile(std::filesystem::path path) { files_.push_back(std::move(path)); }

void MadeOnStart::takeBack() {
  for (auto file = files_.rbegin(); file != files_.rend(); ++file) ::unlink(file->c_str());
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) ::rmdir(folder->c_str());
  keep();
}

void MadeOnStart::keep() {
  files_.clear();
  folders_.clear();
}

}  // namespace app
