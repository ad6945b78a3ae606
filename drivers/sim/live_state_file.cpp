#include "drivers/sim/live_state_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/linux/unique_fd.h"

namespace drivers::sim {

namespace {

constexpr std::array<char, 16> kMagic{'b', 'd', 'u', '-', 's', 'i', 'm',  '-',
                                      'l', 'i', 'v', 'e', '-', '2', '\n', '\0'};
// Magic, the hash of the JSON it extends, whether it holds changes no JSON does, the modes, the
// data flash.
constexpr std::size_t kHashAt = 16;
constexpr std::size_t kChangedAt = 24;
constexpr std::size_t kModesAt = 25;
// The two mode bytes sit at 25 and 26; with the flash from 32 on, the file is 1056 bytes long.
constexpr std::size_t kFlashAt = 32;
constexpr std::size_t kSize = kFlashAt + kDataFlashSize;

std::uint64_t hashIn(const std::uint8_t* bytes) {
  std::uint64_t hash = 0;
  for (int i = 7; i >= 0; --i) hash = hash << 8 | bytes[kHashAt + i];
  return hash;
}

void take(const SimState& state, std::uint8_t* bytes) {
  bytes[kModesAt] = state.romMode ? 1 : 0;
  bytes[kModesAt + 1] = state.itEnabled ? 1 : 0;
  std::copy(state.dataFlash.begin(), state.dataFlash.end(), bytes + kFlashAt);
}

void give(const std::uint8_t* bytes, SimState& state) {
  state.romMode = bytes[kModesAt] != 0;
  state.itEnabled = bytes[kModesAt + 1] != 0;
  std::copy_n(bytes + kFlashAt, kDataFlashSize, state.dataFlash.begin());
}

}  // namespace

std::filesystem::path LiveStateFile::pathFor(const std::filesystem::path& stateFile) {
  auto path = stateFile;
  path += ".live";
  return path;
}

std::uint64_t LiveStateFile::hashOf(std::string_view jsonText) {
  // This is 64-bit FNV-1a. The cast keeps a char above 0x7F from being sign-extended into the
  // upper bits.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : jsonText) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  return hash;
}

host::Result<bool> LiveStateFile::fold(const std::filesystem::path& stateFile, std::uint64_t jsonHash,
                                       SimState& state) {
  const auto path = pathFor(stateFile);
  const host::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  std::array<std::uint8_t, kSize + 1> bytes{};
  if (!fd || ::pread(fd.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(kSize) ||
      !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()) || bytes[kChangedAt] == 0)
    return false;
  SimState live = state;
  give(bytes.data(), live);
  // A JSON written by the run that was then killed before it named it holds the same.
  if (hashIn(bytes.data()) != jsonHash && live != state)
    return host::Failure{stateFile.string() + ": edited after a run that was killed changed the gauge in " +
                         path.string() + "; remove one of the two to keep the other"};
  const bool folded = live != state;
  state = live;
  return folded;
}

host::Result<LiveStateFile> LiveStateFile::open(const std::filesystem::path& stateFile, const SimState& state,
                                                std::uint64_t jsonHash) {
  const auto path = pathFor(stateFile);
  // Private, as the JSON beside it is.
  const host::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  void* mapped = MAP_FAILED;
  if (fd && ::ftruncate(fd.get(), static_cast<off_t>(kSize)) == 0)
    mapped = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (mapped == MAP_FAILED)
    return host::Failure{path.string() + ": cannot be written: " + std::strerror(errno)};
  LiveStateFile file(static_cast<std::uint8_t*>(mapped));
  std::copy(kMagic.begin(), kMagic.end(), file.bytes_.get());
  take(state, file.bytes_.get());
  file.bindTo(jsonHash);
  return file;
}

void LiveStateFile::keep(const SimState& state) {
  // The mark goes first: fold() ignores an unmarked file, so a kill after an unmarked copy would
  // lose the change.
  bytes_.get()[kChangedAt] = 1;
  take(state, bytes_.get());
}

void LiveStateFile::bindTo(std::uint64_t jsonHash) {
  // Low byte first, as hashIn() reads it. The mark is cleared last, when the hash is complete.
  for (std::size_t i = 0; i < 8; ++i)
    bytes_.get()[kHashAt + i] = static_cast<std::uint8_t>(jsonHash >> (8 * i));
  bytes_.get()[kChangedAt] = 0;
}

void LiveStateFile::Unmap::operator()(std::uint8_t* bytes) const { ::munmap(bytes, kSize); }

}  // namespace drivers::sim
