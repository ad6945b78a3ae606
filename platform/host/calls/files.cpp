// Files and devices behind the platform's handles. Files are reached through their folder's
// handle: an existing file must be a regular one (a link to one is followed), a new file is made
// where nothing stands, and a link is never followed to make, remove or look at a file.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/services.h"
#include "platform/host/text.h"
#include "platform/linux/posix_io.h"
#include "platform/platform.h"

namespace {

constexpr mode_t kNewFileMode = 0644;

HANDLE openDevice(host::Device& device) {
  if (!device.open()) return INVALID_HANDLE_VALUE;
  return host::handles().add(host::OpenDevice{&device});
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, void*, DWORD creation, DWORD flagsAndAttributes,
                   HANDLE) {
  if (name == nullptr) return INVALID_HANDLE_VALUE;
  const std::u16string_view wanted(name);
  if (host::Device* device = host::services().devices.find(wanted)) return openDevice(*device);

  // A folder's own handle, for flushing its entries.
  if ((flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) != 0) {
    const host::DeviceFolder* folder = host::services().root.openFolder(wanted);
    if (folder == nullptr || creation != OPEN_EXISTING) return INVALID_HANDLE_VALUE;
    return host::handles().add(host::OpenFolder{folder});
  }
  const auto place = host::services().root.locate(wanted);
  if (!place) return INVALID_HANDLE_VALUE;
  host::UniqueFd fd;
  if (creation == OPEN_EXISTING) {
    const bool noLink = (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    const auto status = place->folder.look(place->name);
    if (noLink && status && S_ISLNK(status->st_mode)) return INVALID_HANDLE_VALUE;
    fd = place->folder.openRegular(place->name, (access & GENERIC_WRITE) != 0);
  } else if (creation == CREATE_NEW) {
    fd = place->folder.createNew(place->name, kNewFileMode);
  }
  if (!fd) return INVALID_HANDLE_VALUE;
  return host::handles().add(host::OpenFile{std::move(fd)});
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void*) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  auto* open = host::handles().find<host::OpenFile>(file);
  if (open == nullptr || buffer == nullptr) return FALSE;
  if (host::writeAll(open->fd.get(), std::string_view(static_cast<const char*>(buffer), bytesToWrite)) != 0)
    return FALSE;
  if (bytesWritten != nullptr) *bytesWritten = bytesToWrite;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  if (auto* folder = host::handles().find<host::OpenFolder>(file))
    return folder->folder->sync() ? TRUE : FALSE;
  auto* open = host::handles().find<host::OpenFile>(file);
  return open != nullptr && ::fsync(open->fd.get()) == 0 ? TRUE : FALSE;
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) {
  if (existing == nullptr || target == nullptr) return FALSE;
  const auto from = host::services().root.locate(existing);
  if (!from) return FALSE;
  const int fromFolder = from->folder.fd();
  const std::string fromName = from->name;
  const auto to = host::services().root.locate(target);
  if (!to) return FALSE;
  return ::renameat2(fromFolder, fromName.c_str(), to->folder.fd(), to->name.c_str(), RENAME_NOREPLACE) == 0
             ? TRUE
             : FALSE;
}

BOOL CreateDirectoryW(LPCWSTR name, void*) {
  if (name == nullptr) return FALSE;
  const auto place = host::services().root.locate(name);
  return place && ::mkdirat(place->folder.fd(), place->name.c_str(), 0755) == 0 ? TRUE : FALSE;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void*) {
  if (bytesRead != nullptr) *bytesRead = 0;
  auto* open = host::handles().find<host::OpenFile>(file);
  if (open == nullptr || buffer == nullptr) return FALSE;
  const ssize_t got = host::readAll(open->fd.get(), std::span(static_cast<char*>(buffer), bytesToRead));
  if (got < 0) return FALSE;
  if (bytesRead != nullptr) *bytesRead = static_cast<DWORD>(got);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR name) {
  if (name == nullptr) return FALSE;
  const auto place = host::services().root.locate(name);
  return place && place->folder.remove(place->name) ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE handle) { return host::handles().close(handle) ? TRUE : FALSE; }

namespace {

WIN32_FIND_DATAW findData(const std::string& name, const struct stat& status) {
  WIN32_FIND_DATAW found{};
  found.dwFileAttributes = S_ISDIR(status.st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
                           : S_ISLNK(status.st_mode) ? FILE_ATTRIBUTE_REPARSE_POINT
                                                     : FILE_ATTRIBUTE_NORMAL;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  found.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  found.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  const std::u16string fileName = host::toUtf16(name);
  const std::size_t length = std::min(fileName.size(), MAX_PATH - 1);
  std::copy_n(fileName.begin(), length, found.cFileName);
  return found;
}

// The entries of `folder` whose names match `pattern` (ignoring case), in name order. The device
// hides no name for a leading dot, but "." and ".." are no entries.
std::vector<WIN32_FIND_DATAW> matches(const host::DeviceFolder& folder, const std::string& pattern) {
  std::vector<std::string> names;
  const int listed = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr) {
    while (const dirent* entry = ::readdir(entries)) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != ".." && ::fnmatch(pattern.c_str(), entry->d_name, FNM_CASEFOLD) == 0)
        names.emplace_back(name);
    }
    ::closedir(entries);
  } else if (listed >= 0) {
    ::close(listed);
  }
  std::sort(names.begin(), names.end());
  std::vector<WIN32_FIND_DATAW> found;
  for (const auto& name : names) {
    if (const auto status = folder.look(name)) found.push_back(findData(name, *status));
  }
  return found;
}

bool isPattern(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

}  // namespace

HANDLE FindFirstFileW(LPCWSTR name, WIN32_FIND_DATAW* found) {
  if (name == nullptr || found == nullptr) return INVALID_HANDLE_VALUE;
  const auto place = host::services().root.locate(name);
  if (!place) return INVALID_HANDLE_VALUE;
  if (isPattern(place->name)) {
    auto all = matches(place->folder, place->name);
    if (all.empty()) return INVALID_HANDLE_VALUE;
    *found = all.front();
    all.erase(all.begin());
    return host::handles().add(host::OpenSearch{std::move(all)});
  }
  const auto status = place->folder.look(place->name);
  if (!status) return INVALID_HANDLE_VALUE;
  *found = findData(place->name, *status);
  return host::handles().add(host::OpenSearch{});
}

BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found) {
  auto* open = host::handles().find<host::OpenSearch>(search);
  if (open == nullptr || found == nullptr || open->remaining.empty()) return FALSE;
  *found = open->remaining.front();
  open->remaining.erase(open->remaining.begin());
  return TRUE;
}

BOOL FindClose(HANDLE search) {
  if (host::handles().find<host::OpenSearch>(search) == nullptr) return FALSE;
  return CloseHandle(search);
}

BOOL DeviceIoControl(HANDLE device, DWORD code, void* input, DWORD inputSize, void*, DWORD, DWORD*, void*) {
  host::record([&](host::EventLog& log) { log.requesting(code, input, inputSize); });
  auto* open = host::handles().find<host::OpenDevice>(device);
  const bool succeeded = open != nullptr && open->device->control(code, input, inputSize);
  host::pacing().stepEnded(host::services().clock.now());
  host::record([&](host::EventLog& log) { log.requested(succeeded, input); });
  return succeeded ? TRUE : FALSE;
}
