/*
 * Opens the trace, the bus log and the report, and writes them so that a failure can be told.
 * openOutputs() opens without truncating, compares files with the inputs, and empties the
 * streaming outputs only after that. Trace and bus log text then goes straight to its descriptor,
 * and the first errno is kept for incomplete(). The report is written in one call, either in place
 * or through a temporary file and a rename.
 */
#include "app/outputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace app {

namespace {

// Writes all of `text`; 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view text) {
  // A write may take only part: of 1000 bytes with 600 taken, the last 400 go in the next round.
  // One interrupted by a signal is tried again.
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so EIO stands for it; going on would loop without
    // end.
    if (written <= 0) return written < 0 ? errno : EIO;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Device and inode together identify a file, so a hard link, a symbolic link or another spelling
// of the path is still recognised.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const Input* inputAt(const std::vector<Input>& inputs, const struct stat& status) {
  for (const auto& input : inputs) {
    if (sameFile(input.status, status)) return &input;
  }
  return nullptr;
}

std::string overInput(const std::filesystem::path& path, const Input& input) {
  return path.string() + ": is " + input.what + "; an output is never written over an input";
}

std::unique_ptr<StreamingOutput> openStreaming(const std::string& what, const std::filesystem::path& path,
                                               const std::vector<Input>& inputs, std::string& error) {
  // Not truncated yet: that waits until every output is known not to be an input.
  host::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666));
  struct stat status {};
  // The open descriptor is asked, not the path, so the file compared is the very one that will be
  // written.
  if (!fd || ::fstat(fd.get(), &status) != 0) {
    error = path.string() + ": cannot write the " + what + ": " + std::strerror(errno);
    return nullptr;
  }
  if (const Input* input = inputAt(inputs, status)) {
    error = overInput(path, *input);
    return nullptr;
  }
  return std::make_unique<StreamingOutput>(what, path, std::move(fd));
}

std::optional<ReportOutput> openReport(const std::filesystem::path& path, const std::vector<Input>& inputs,
                                       std::string& error) {
  // The errno comes in as an argument, read before the message is built, since building it could
  // change errno.
  const auto cannot = [&](int cause) {
    error = path.string() + ": cannot write the report: " + std::strerror(cause);
    return std::nullopt;
  };
  struct stat status {};
  const bool exists = ::stat(path.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) return cannot(EISDIR);
  // A device or pipe cannot be replaced by a rename, so it is opened now and written in place.
  // Without O_CREAT, one that has vanished since is not turned into a regular file.
  if (exists && !S_ISREG(status.st_mode)) {
    host::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd) return cannot(errno);
    return ReportOutput(path, std::move(fd), host::UniqueFd());
  }
  if (exists) {
    if (const Input* input = inputAt(inputs, status)) {
      error = overInput(path, *input);
      return std::nullopt;
    }
  }
  // "report.json" has no parent and gives "."; "out/report.json" gives "out".
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  host::UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd) return cannot(errno);
  // Creating and renaming need write permission on the folder, not on the old report. AT_EACCESS
  // asks for the effective user, as those later calls will. Nothing has been created so far.
  if (::faccessat(folderFd.get(), ".", W_OK, AT_EACCESS) != 0) return cannot(errno);
  return ReportOutput(path, host::UniqueFd(), std::move(folderFd));
}

}  // namespace

StreamingOutput::StreamingOutput(std::string what, std::filesystem::path path, host::UniqueFd fd)
    : what_(std::move(what)), path_(std::move(path)), fd_(std::move(fd)) {}

void StreamingOutput::write(std::string_view text) {
  // After a failure later text is dropped, so the file ends at the break rather than going on past
  // a gap, and the first errno is not overwritten.
  if (failure_ == 0) failure_ = writeAll(fd_.get(), text);
}

bool StreamingOutput::startEmpty(std::string& error) {
  struct stat status {};
  // The tests run in this order: ftruncate is reached only for a regular file, so the errno told
  // below is its own.
  if (::fstat(fd_.get(), &status) != 0 || !S_ISREG(status.st_mode) || ::ftruncate(fd_.get(), 0) == 0)
    return true;
  error = path_.string() + ": cannot empty the " + what_ + ": " + std::strerror(errno);
  return false;
}

std::optional<std::string> StreamingOutput::incomplete() const {
  if (failure_ == 0) return std::nullopt;
  return path_.string() + ": the " + what_ + " is incomplete: " + std::strerror(failure_);
}

StreamingOutput::int_type StreamingOutput::overflow(int_type c) {
  // An end-of-file value carries no character to write; not_eof() answers success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  write(std::string_view(&byte, 1));
  return c;
}

std::streamsize StreamingOutput::xsputn(const char* text, std::streamsize size) {
  write(std::string_view(text, static_cast<std::size_t>(size)));
  // The full size is returned even after a failure, so the stream does not go bad; the loss is
  // told by incomplete().
  return size;
}

ReportOutput::ReportOutput(std::filesystem::path path, host::UniqueFd inPlace, host::UniqueFd folder)
    : path_(std::move(path)), inPlace_(std::move(inPlace)), folder_(std::move(folder)) {}

bool ReportOutput::write(std::string_view text, std::string& why) {
  const auto incomplete = [&](int cause) {
    why = path_.string() + ": the report is incomplete: " + std::strerror(cause);
    return false;
  };
  if (inPlace_) {
    const int cause = writeAll(inPlace_.get(), text);
    return cause == 0 || incomplete(cause);
  }
  const std::string name = path_.filename().string();
  // For report.json in process 42 this is ".report.json.42.tmp". It lies in the target's folder
  // because a rename works only within one file system.
  const std::string temporary = "." + name + "." + std::to_string(::getpid()) + ".tmp";
  // O_EXCL makes this fail if the name is already taken, so no existing file is overwritten.
  host::UniqueFd file(
      ::openat(folder_.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file) return incomplete(errno);
  int cause = writeAll(file.get(), text);
  // The data is flushed before the rename; otherwise a crash could leave the final name on an
  // incomplete file.
  if (cause == 0 && ::fsync(file.get()) != 0) cause = errno;
  file.reset();
  // The rename replaces an old report in one step: a reader finds the old one or the new one,
  // never a part.
  if (cause == 0 && ::renameat(folder_.get(), temporary.c_str(), folder_.get(), name.c_str()) != 0)
    cause = errno;
  if (cause != 0) {
    ::unlinkat(folder_.get(), temporary.c_str(), 0);
    return incomplete(cause);
  }
  ::fsync(folder_.get());
  return true;
}

std::optional<Outputs> openOutputs(const Options& options, const std::vector<Input>& inputs,
                                   std::string& error) {
  Outputs outputs;
  if (options.trace && !(outputs.trace = openStreaming("trace", *options.trace, inputs, error)))
    return std::nullopt;
  if (options.busLog && !(outputs.busLog = openStreaming("bus log", *options.busLog, inputs, error)))
    return std::nullopt;
  if (options.report && !(outputs.report = openReport(*options.report, inputs, error))) return std::nullopt;
  // Reached only when all outputs have passed. An earlier return closes what was opened, through
  // `outputs`.
  for (StreamingOutput* output : {outputs.trace.get(), outputs.busLog.get()}) {
    if (output != nullptr && !output->startEmpty(error)) return std::nullopt;
  }
  return outputs;
}

}  // namespace app
