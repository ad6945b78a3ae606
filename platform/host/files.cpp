// Files and devices behind the platform's handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/services.h"
#include "platform/host/text.h"
#include "platform/platform.h"

namespace {

int openFlags(DWORD access, DWORD creation) {
  int flags = O_CLOEXEC;
  const bool reads = (access & GENERIC_READ) != 0;
  const bool writes = (access & GENERIC_WRITE) != 0;
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  switch (creation) {
    case OPEN_EXISTING:
      return flags;
    case CREATE_ALWAYS:
      return flags | O_CREAT | O_TRUNC;
    default:
      return -1;
  }
}

HANDLE openDevice(host::Device& device) {
  if (!device.open()) return INVALID_HANDLE_VALUE;
  return host::handles().add(host::OpenDevice{&device});
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, void*, DWORD creation, DWORD, HANDLE) {
  if (name == nullptr) return INVALID_HANDLE_VALUE;
  const std::u16string_view wanted(name);
  if (host::Device* device = host::services().devices.find(wanted)) return openDevice(*device);

  const auto path = host::services().root.resolve(wanted);
  const int flags = openFlags(access, creation);
  if (!path || flags < 0) return INVALID_HANDLE_VALUE;
  host::UniqueFd fd(::open(path->c_str(), flags, 0644));
  if (!fd) return INVALID_HANDLE_VALUE;
  // The device's file system opens no folder as a file.
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || S_ISDIR(status.st_mode)) return INVALID_HANDLE_VALUE;
  return host::handles().add(host::OpenFile{std::move(fd)});
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void*) {
  if (bytesRead != nullptr) *bytesRead = 0;
  auto* open = host::handles().find<host::OpenFile>(file);
  if (open == nullptr || buffer == nullptr) return FALSE;
  auto* bytes = static_cast<char*>(buffer);
  DWORD total = 0;
  while (total < bytesToRead) {
    const ssize_t got = ::read(open->fd.get(), bytes + total, bytesToRead - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FALSE;
    if (got == 0) break;
    total += static_cast<DWORD>(got);
  }
  if (bytesRead != nullptr) *bytesRead = total;
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR name) {
  if (name == nullptr) return FALSE;
  const auto path = host::services().root.resolve(name);
  struct stat status {};
  if (!path || ::lstat(path->c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return FALSE;
  return ::unlink(path->c_str()) == 0 ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE handle) { return host::handles().close(handle) ? TRUE : FALSE; }

HANDLE FindFirstFileW(LPCWSTR name, WIN32_FIND_DATAW* found) {
  if (name == nullptr || found == nullptr) return INVALID_HANDLE_VALUE;
  const auto path = host::services().root.resolve(name);
  struct stat status {};
  if (!path || ::stat(path->c_str(), &status) != 0) return INVALID_HANDLE_VALUE;
  *found = WIN32_FIND_DATAW{};
  found->dwFileAttributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  found->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  found->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  const std::u16string fileName = host::toUtf16(path->filename().string());
  const std::size_t length = std::min(fileName.size(), MAX_PATH - 1);
  std::copy_n(fileName.begin(), length, found->cFileName);
  return host::handles().add(host::OpenSearch{});
}

BOOL FindClose(HANDLE search) {
  if (host::handles().find<host::OpenSearch>(search) == nullptr) return FALSE;
  return CloseHandle(search);
}

BOOL DeviceIoControl(HANDLE device, DWORD code, void* input, DWORD inputSize, void*, DWORD, DWORD*, void*) {
  auto* open = host::handles().find<host::OpenDevice>(device);
  if (open == nullptr) return FALSE;
  return open->device->control(code, input, inputSize) ? TRUE : FALSE;
}
