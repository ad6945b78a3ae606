#include "drivers/sim/live_state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace drivers::sim {

namespace {

constexpr std::array<char, 16> kMagic{'b', 'd', 'u', '-', 's', 'i', 'm',  '-',
                                      'l', 'i', 'v', 'e', '-', '1', '\n', '\0'};

bool writeAt(int fd, const std::uint8_t* bytes, std::size_t size, std::size_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::size_t>(written);
  }
  return true;
}

bool failed(std::string& error, const std::filesystem::path& path, std::string_view why) {
  error = path.string() + ": cannot be written: " + std::string(why);
  return false;
}

}  // namespace

std::filesystem::path LiveStateFile::pathFor(const std::filesystem::path& stateFile) {
  auto path = stateFile;
  path += ".live";
  return path;
}

std::uint64_t LiveStateFile::hashOf(std::string_view jsonText) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : jsonText) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  return hash;
}

std::optional<LiveStateFile::Image> LiveStateFile::imageOf(const host::UniqueFd& fd) {
  struct stat status {};
  if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size != static_cast<off_t>(kSize))
    return std::nullopt;
  Image image{};
  if (::pread(fd.get(), image.data(), kSize, 0) != static_cast<ssize_t>(kSize) ||
      !std::equal(kMagic.begin(), kMagic.end(), image.begin()))
    return std::nullopt;
  return image;
}

namespace {

std::uint64_t hashIn(const std::uint8_t* bytes) {
  std::uint64_t hash = 0;
  for (int i = 7; i >= 0; --i) hash = hash << 8 | bytes[i];
  return hash;
}

}  // namespace

bool LiveStateFile::readInto(const std::filesystem::path& stateFile, std::uint64_t jsonHash,
                             SimState& state) {
  const host::UniqueFd fd(::open(pathFor(stateFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  const auto image = imageOf(fd);
  if (!image || hashIn(image->data() + kHashAt) != jsonHash) return false;
  state.romMode = (*image)[kModesAt] != 0;
  state.itEnabled = (*image)[kModesAt + 1] != 0;
  std::copy_n(image->begin() + kFlashAt, kDataFlashSize, state.dataFlash.begin());
  return true;
}

std::optional<LiveStateFile> LiveStateFile::open(const std::filesystem::path& stateFile,
                                                 std::uint64_t jsonHash, const SimState& state,
                                                 std::string& error) {
  const auto path = pathFor(stateFile);
  const bool existed = std::filesystem::exists(std::filesystem::symlink_status(path));
  // Private, as the JSON beside it is.
  host::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    failed(error, path, std::strerror(errno));
    return std::nullopt;
  }
  LiveStateFile file(path, std::move(fd));
  if (const auto image = imageOf(file.fd_); image && hashIn(image->data() + kHashAt) == jsonHash) {
    file.image_ = *image;
    return file;
  }
  // Started again from the JSON: everything but the binding reaches the disk first, so that a cut
  // midway leaves a file that names no JSON in place.
  file.take(state);
  std::copy(kMagic.begin(), kMagic.end(), file.image_.begin());
  if (::ftruncate(file.fd_.get(), static_cast<off_t>(kSize)) != 0 ||
      !writeAt(file.fd_.get(), file.image_.data(), kHashAt, 0) ||
      !writeAt(file.fd_.get(), file.image_.data() + kModesAt, kSize - kModesAt, kModesAt) ||
      ::fdatasync(file.fd_.get()) != 0) {
    failed(error, path, std::strerror(errno));
    return std::nullopt;
  }
  if (!existed) {
    // A new file's name must reach the disk too.
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const host::UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) ::fsync(directory.get());
  }
  file.bindTo(jsonHash);
  return file;
}

void LiveStateFile::take(const SimState& state) {
  image_[kModesAt] = state.romMode ? 1 : 0;
  image_[kModesAt + 1] = state.itEnabled ? 1 : 0;
  std::copy(state.dataFlash.begin(), state.dataFlash.end(), image_.begin() + kFlashAt);
}

bool LiveStateFile::keep(std::size_t from, std::size_t to, std::string& error) {
  struct stat status {};
  if (::fstat(fd_.get(), &status) != 0) return failed(error, path_, std::strerror(errno));
  // Writes to a file no longer in place would keep nothing.
  if (status.st_nlink == 0) return failed(error, path_, "the file was removed");
  if (!writeAt(fd_.get(), image_.data() + from, to - from, from) || ::fdatasync(fd_.get()) != 0)
    return failed(error, path_, std::strerror(errno));
  return true;
}

bool LiveStateFile::keepModes(const SimState& state, std::string& error) {
  take(state);
  return keep(kModesAt, kModesAt + 2, error);
}

bool LiveStateFile::keepModesAndFlash(const SimState& state, std::string& error) {
  take(state);
  return keep(kModesAt, kSize, error);
}

bool LiveStateFile::keepRow(const SimState& state, std::size_t row, std::string& error) {
  take(state);
  const std::size_t from = kFlashAt + row * kRowSize;
  return keep(from, from + kRowSize, error);
}

void LiveStateFile::bindTo(std::uint64_t jsonHash) {
  for (std::size_t i = 0; i < 8; ++i) image_[kHashAt + i] = static_cast<std::uint8_t>(jsonHash >> (8 * i));
  writeAt(fd_.get(), image_.data() + kHashAt, 8, kHashAt);
}

}  // namespace drivers::sim
