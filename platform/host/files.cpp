// Files and devices behind the platform's handles. Files are reached through their folder's
// handle: an existing file must be a regular one (a link to one is followed), a new file is made
// where nothing stands, and a link is never followed to make, remove or look at a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/services.h"
#include "platform/host/text.h"
#include "platform/platform.h"

namespace {

constexpr mode_t kNewFileMode = 0644;

// The device is opened before a handle is made, so a refused open leaves nothing in the table. The
// handle only points to the device and does not own it.
HANDLE openDevice(host::Device& device) {
  if (!device.open()) return INVALID_HANDLE_VALUE;
  return host::handles().add(host::OpenDevice{&device});
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, void*, DWORD creation, DWORD, HANDLE) {
  if (name == nullptr) return INVALID_HANDLE_VALUE;
  const std::u16string_view wanted(name);
  // Device names are tried first, so a file of the same name is never reached. Access and creation
  // mode play no part for a device.
  if (host::Device* device = host::services().devices.find(wanted)) return openDevice(*device);

  const auto place = host::services().root.locate(wanted);
  if (!place) return INVALID_HANDLE_VALUE;
  // Stays empty for any creation mode other than the two below, which makes the call fail.
  host::UniqueFd fd;
  if (creation == OPEN_EXISTING) {
    fd = place->folder.openRegular(place->name, (access & GENERIC_WRITE) != 0);
  } else if (creation == CREATE_NEW) {
    fd = place->folder.createNew(place->name, kNewFileMode);
  }
  if (!fd) return INVALID_HANDLE_VALUE;
  return host::handles().add(host::OpenFile{std::move(fd)});
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void*) {
  // Cleared before any check, so a failed call reports 0 bytes, even if some had already reached
  // the buffer.
  if (bytesRead != nullptr) *bytesRead = 0;
  auto* open = host::handles().find<host::OpenFile>(file);
  if (open == nullptr || buffer == nullptr) return FALSE;
  auto* bytes = static_cast<char*>(buffer);
  DWORD total = 0;
  // One read may return less than was asked, so reading goes on until the request is filled or the
  // file ends. With 10 bytes left and 16 wanted, the passes give 10, then 0, and the call succeeds
  // with 10.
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
  const auto place = host::services().root.locate(name);
  return place && place->folder.remove(place->name) ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE handle) { return host::handles().close(handle) ? TRUE : FALSE; }

HANDLE FindFirstFileW(LPCWSTR name, WIN32_FIND_DATAW* found) {
  if (name == nullptr || found == nullptr) return INVALID_HANDLE_VALUE;
  const auto place = host::services().root.locate(name);
  if (!place) return INVALID_HANDLE_VALUE;
  const auto status = place->folder.look(place->name);
  if (!status) return INVALID_HANDLE_VALUE;
  *found = WIN32_FIND_DATAW{};
  // The status is that of the entry itself, so a link shows as a reparse point, whatever it leads
  // to.
  found->dwFileAttributes = S_ISDIR(status->st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
                            : S_ISLNK(status->st_mode) ? FILE_ATTRIBUTE_REPARSE_POINT
                                                       : FILE_ATTRIBUTE_NORMAL;
  // The size is split into two 32-bit halves: 0x100000005 bytes give high 1 and low 5.
  const auto size = static_cast<std::uint64_t>(status->st_size);
  found->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  found->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  const std::u16string fileName = host::toUtf16(place->name);
  // Longer names are cut to leave room for the terminating zero, which the cleared record already
  // holds.
  const std::size_t length = std::min(fileName.size(), MAX_PATH - 1);
  std::copy_n(fileName.begin(), length, found->cFileName);
  // The single match has already gone out through `found`, so the search starts with nothing
  // remaining.
  return host::handles().add(host::OpenSearch{});
}

BOOL FindClose(HANDLE search) {
  // A handle of another kind is refused here and stays open.
  if (host::handles().find<host::OpenSearch>(search) == nullptr) return FALSE;
  return CloseHandle(search);
}

// The output buffer and returned-length arguments are ignored, so a reply can reach the caller
// only through the input record.
BOOL DeviceIoControl(HANDLE device, DWORD code, void* input, DWORD inputSize, void*, DWORD, DWORD*, void*) {
  auto* open = host::handles().find<host::OpenDevice>(device);
  if (open == nullptr) return FALSE;
  return open->device->control(code, input, inputSize) ? TRUE : FALSE;
}
