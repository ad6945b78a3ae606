#include "app/run/outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/device_paths.h"
#include "app/run/run_locks.h"
#include "app/run/standard_streams.h"
#include "drivers/sim/sim_gauge.h"
#include "platform/host/device_root.h"
#include "platform/linux/posix_io.h"

namespace app {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const Input* found(const std::vector<Input>& files, const struct stat& status) {
  for (const auto& file : files) {
    if (sameFile(file.status, status)) return &file;
  }
  return nullptr;
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : ".";
}

// Whether the folder open as `folder` is `wanted` or lies anywhere below it.
bool withinFolder(int folder, const struct stat& wanted) {
  host::UniqueFd at(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  struct stat status {};
  while (at && ::fstat(at.get(), &status) == 0) {
    if (sameFile(status, wanted)) return true;
    // Search permission is all a path needs; reading the folders above is not.
    host::UniqueFd parent(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (!parent || ::fstat(parent.get(), &above) != 0 || sameFile(above, status)) return false;
    at = std::move(parent);
  }
  return false;
}

// Calls `each` with the name of every entry of the folder open as `folder`.
template <typename Each>
void forEachEntry(int folder, Each each) {
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
  if (entries == nullptr) {
    if (listed >= 0) ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") each(name);
  }
  ::closedir(entries);
}

// `name` in `folder` as it stands and, for a link, what it reaches.
void addEntry(int folder, const std::string& name, const std::string& what, std::vector<Input>& into) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;
  into.push_back(Input{what, status});
  if (S_ISLNK(status.st_mode) && ::fstatat(folder, name.c_str(), &status, 0) == 0)
    into.push_back(Input{what, status});
}

// Every file of the folder open as `folder` and of the folders in it, links not entered.
void addTree(int folder, int depth, std::vector<Input>& into) {
  forEachEntry(folder, [&](const std::string& name) {
    addEntry(folder, name, "", into);
    if (depth == 0) return;
    const host::UniqueFd inner(
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (inner) addTree(inner.get(), depth - 1, into);
  });
}

// The emulated gauge's files beside its state file, and the run's lock of it.
bool keptByGauge(const std::string& name, const std::string& state) {
  return drivers::sim::SimGauge::keepsEntry(state, name) || name == state + kSimLockSuffix;
}

std::string overInput(const std::filesystem::path& path, const Input& input) {
  return path.string() + ": is " + input.what + "; an output is never written over an input";
}

// An output's file, judged and not yet written or emptied: open in place (`fd`), or to be made
// or replaced as `name` in `folder`.
struct Judged {
  host::UniqueFd fd;
  host::UniqueFd folder;
  std::string name;
  bool made = false;
};

// Opens `path` for writing; without O_NONBLOCK a FIFO that no process reads would hold the tool
// here for good.
int openForWriting(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

std::string noReader(const std::string& what, const std::filesystem::path& path) {
  return path.string() + ": cannot write the " + what + ": it is a FIFO that no process reads";
}

// Opens `path` without emptying it (or takes it from `fifos`, opened before), or makes it in its
// folder when `makeNow` and it is not there, and judges it by `rule` on what was opened, so that
// no name swapped in meanwhile is trusted.
Result<Judged> openJudged(const std::string& what, const std::filesystem::path& path, OutputRule& rule,
                          bool makeNow, OpenedFifos& fifos) {
  const auto cannotBecause = [&](const std::string& why) {
    return HostError{Refusal::Reach, path.string() + ": cannot write the " + what + ": " + why};
  };
  const auto cannot = [&](int cause) { return cannotBecause(std::strerror(cause)); };
  const auto refused = [](const std::optional<std::string>& refusal) {
    return HostError{Refusal::Reach, *refusal};
  };
  Judged judged;
  judged.name = path.filename().string();
  struct stat named {};
  const bool linked = ::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
  struct stat status {};
  const auto opened = std::find_if(fifos.fifos.begin(), fifos.fifos.end(),
                                   [&](const auto& fifo) { return fifo.first == path; });
  if (opened != fifos.fifos.end())
    judged.fd = std::move(opened->second);
  else
    judged.fd.reset(openForWriting(path));
  if (!judged.fd && errno == ENXIO) return HostError{Refusal::Reach, noReader(what, path)};
  if (judged.fd) {
    if (::fstat(judged.fd.get(), &status) != 0) return cannot(errno);
    if (const auto refusal = rule.refusalOfFile(path, status)) return refused(refusal);
    // A regular file named directly may be replaced in its folder, if it is still the one judged.
    if (!linked && S_ISREG(status.st_mode)) {
      judged.folder.reset(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      struct stat there {};
      if (!judged.folder) return cannot(errno);
      if (::fstatat(judged.folder.get(), judged.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
          !sameFile(there, status))
        return cannot(EAGAIN);
    }
    rule.taken(what, path, status);
    return judged;
  }
  if (errno != ENOENT) return cannot(errno);
  if (linked) return cannotBecause("it is a link to nothing");
  judged.folder.reset(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!judged.folder) return cannot(errno);
  if (const auto refusal = rule.refusalOfNew(path, judged.folder.get(), judged.name)) return refused(refusal);
  if (!makeNow) return judged;
  judged.fd.reset(::openat(judged.folder.get(), judged.name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
  if (!judged.fd || ::fstat(judged.fd.get(), &status) != 0) return cannot(errno);
  judged.made = true;
  rule.taken(what, path, status);
  return judged;
}

}  // namespace

StreamingOutput::StreamingOutput(std::string what, std::filesystem::path path, host::UniqueFd fd)
    : what_(std::move(what)), path_(std::move(path)), output_(host::NonBlockingFd::owned(std::move(fd))) {}

void StreamingOutput::write(std::string_view text) { output_.write(text); }

void StreamingOutput::drain() {
  stream_.flush();
  output_.drain();
}

host::Result<host::Done> StreamingOutput::startEmpty() {
  struct stat status {};
  const int fd = output_.descriptor().fd();
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::ftruncate(fd, 0) == 0) return host::Done{};
  return host::Failure{path_.string() + ": cannot empty the " + what_ + ": " + std::strerror(errno)};
}

std::optional<std::string> StreamingOutput::incomplete() const {
  if (output_.whole()) return std::nullopt;
  return path_.string() + ": the " + what_ + " is incomplete: " + output_.whyNotWhole();
}

ReportOutput::ReportOutput(std::filesystem::path path, host::UniqueFd inPlace, host::UniqueFd folder)
    : path_(std::move(path)), inPlace_(std::move(inPlace)), folder_(std::move(folder)) {}

host::Result<host::Done> ReportOutput::write(std::string_view text) {
  const auto incomplete = [&](int cause) -> host::Result<host::Done> {
    if (cause == 0) return host::Done{};
    return host::Failure{path_.string() + ": the report is incomplete: " + std::strerror(cause)};
  };
  if (stream_ != nullptr) {
    *stream_ << text;
    if (const auto why = standardOutputIncomplete(*stream_, STDOUT_FILENO))
      return host::Failure{path_.string() + ": the report is incomplete: " + *why};
    return host::Done{};
  }
  if (inPlace_) {
    // What the tool said before comes first, on a pipe or a terminal as in a file.
    std::fflush(nullptr);
    struct stat status {};
    const bool regular = ::fstat(inPlace_.get(), &status) == 0 && S_ISREG(status.st_mode);
    int fd = inPlace_.get();
    // The tool's own standard output or error reached by name (/dev/stdout): the report follows
    // what is there, written through the descriptor the rest goes through.
    for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
      struct stat shared {};
      if (regular && fd == inPlace_.get() && ::fstat(standard, &shared) == 0 && sameFile(shared, status))
        fd = standard;
    }
    // Any other regular file reached through a link holds this report alone.
    if (regular && fd == inPlace_.get() && (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0))
      return incomplete(errno);
    if (!regular) {
      // A pipe or a terminal gets the run's grace, not more.
      host::UnstalledOutput output(host::NonBlockingFd::owned(std::move(inPlace_)));
      output.write(text);
      if (output.drain()) return host::Done{};
      return host::Failure{path_.string() + ": the report is incomplete: " + output.whyNotWhole()};
    }
    int cause = host::writeAll(fd, text);
    if (cause == 0 && ::fsync(fd) != 0) cause = errno;
    return incomplete(cause);
  }
  return incomplete(host::replaceAtomically(folder_.get(), path_.filename().string(), text, 0666));
}

OutputRule::OutputRule(const Options& options, std::vector<Input> inputs) : inputs_(std::move(inputs)) {
  host::DeviceRoot root(options.root);
  const host::DeviceFolder* dfi = root.openFolder(kDeviceFolder);
  struct stat status {};
  if (dfi != nullptr && ::fstat(dfi->fd(), &status) == 0) {
    deviceFolder_ = Input{"the device folder " + root.hostPath(kDeviceFolder).string(), status};
    constexpr int kDepth = 8;
    addTree(dfi->fd(), kDepth, deviceFiles_);
  }
  if (!options.simulated()) return;
  std::error_code failed;
  // The gauge's files are where its state file really is, whatever name leads there.
  const auto state = std::filesystem::weakly_canonical(options.simState, failed);
  if (failed) return;
  const host::UniqueFd folder(::open(folderOf(state).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder || ::fstat(folder.get(), &status) != 0) return;
  gaugeFolder_ = status;
  gaugeName_ = state.filename().string();
  forEachEntry(folder.get(), [&](const std::string& name) {
    if (keptByGauge(name, gaugeName_)) addEntry(folder.get(), name, "", gaugeFiles_);
  });
}

void OutputRule::addInputs(std::vector<Input> more) {
  inputs_.insert(inputs_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

std::optional<std::string> OutputRule::refusalOfFile(const std::filesystem::path& path,
                                                     const struct stat& status) const {
  if (const Input* input = found(inputs_, status)) return overInput(path, *input);
  if (deviceFolder_ && found(deviceFiles_, status) != nullptr)
    return path.string() + ": is in " + deviceFolder_->what + "; an output is never written there";
  if (found(gaugeFiles_, status) != nullptr)
    return path.string() + ": is one of the emulated gauge's files; an output is never written over them";
  if (const Input* output = found(outputs_, status))
    return path.string() + ": is " + output->what + " too; each output needs a file of its own";
  return std::nullopt;
}

std::optional<std::string> OutputRule::refusalOfNew(const std::filesystem::path& path, int folder,
                                                    const std::string& name) const {
  if (deviceFolder_ && withinFolder(folder, deviceFolder_->status))
    return path.string() + ": is in " + deviceFolder_->what + "; an output is never written there";
  struct stat status {};
  if (gaugeFolder_ && ::fstat(folder, &status) == 0 && sameFile(status, *gaugeFolder_) &&
      keptByGauge(name, gaugeName_))
    return path.string() + ": is one of the emulated gauge's files; an output is never written over them";
  return std::nullopt;
}

void OutputRule::taken(const std::string& what, const std::filesystem::path& path,
                       const struct stat& status) {
  outputs_.push_back(Input{"the " + what + " " + path.string(), status});
}

std::optional<StandardStreamRefusal> refuseStandardStreams(const OutputRule& rule) {
  std::optional<StandardStreamRefusal> refusal;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) continue;
    std::error_code unnamed;
    const auto named = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), unnamed);
    const std::string stream = fd == STDOUT_FILENO ? "standard output" : "standard error";
    const auto why =
        rule.refusalOfFile(stream + " " + (unnamed ? std::string("(unnamed)") : named.string()), status);
    if (!why) continue;
    const host::UniqueFd nothing(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!nothing || ::dup2(nothing.get(), fd) != fd) ::_exit(kExitBadSetup);
    if (!refusal) refusal = StandardStreamRefusal{*why};
    (fd == STDOUT_FILENO ? refusal->output : refusal->error) = true;
  }
  return refusal;
}

Result<OpenedFifos> openFifoOutputs(const Options& options) {
  OpenedFifos opened;
  for (const auto& [what, path] : {std::pair{"trace", options.trace}, std::pair{"bus log", options.busLog},
                                   std::pair{"report", options.report}}) {
    struct stat status {};
    if (!path || *path == kReportOnOutput || ::stat(path->c_str(), &status) != 0 || !S_ISFIFO(status.st_mode))
      continue;
    host::UniqueFd fd(openForWriting(*path));
    if (!fd && errno == ENXIO) return HostError{Refusal::Reach, noReader(what, *path)};
    // Anything else is said where the output is judged.
    if (fd) opened.fifos.emplace_back(*path, std::move(fd));
  }
  return opened;
}

Result<Outputs> openOutputs(const Options& options, OutputRule& rule, OpenedFifos fifos) {
  Outputs outputs;
  // Files this start made, taken back when it is refused.
  std::vector<Judged> made;
  const auto refuse = [&made](std::string line) {
    for (const Judged& file : made) ::unlinkat(file.folder.get(), file.name.c_str(), 0);
    return HostError{Refusal::Reach, std::move(line)};
  };
  std::optional<std::string> refused;
  const auto openStreaming = [&](const std::string& what, const std::optional<std::filesystem::path>& path,
                                 std::unique_ptr<StreamingOutput>& into) {
    if (!path || refused) return;
    auto judged = openJudged(what, *path, rule, true, fifos);
    if (!judged) {
      refused = judged.error().line;
      return;
    }
    into = std::make_unique<StreamingOutput>(what, *path, std::move(judged->fd));
    if (judged->made) made.push_back(std::move(*judged));
  };
  openStreaming("trace", options.trace, outputs.trace);
  openStreaming("bus log", options.busLog, outputs.busLog);
  if (refused) return refuse(*refused);
  if (options.report && *options.report != kReportOnOutput) {
    auto judged = openJudged("report", *options.report, rule, false, fifos);
    if (!judged) return refuse(judged.error().line);
    if (judged->folder && ::faccessat(judged->folder.get(), ".", W_OK, AT_EACCESS) != 0)
      return refuse(options.report->string() + ": cannot write the report: " + std::strerror(errno));
    // Replaced in its folder when it may be; else written through what was opened.
    if (judged->folder) judged->fd.reset();
    outputs.report.emplace(*options.report, std::move(judged->fd), std::move(judged->folder));
  }
  for (StreamingOutput* output : {outputs.trace.get(), outputs.busLog.get()}) {
    if (output == nullptr) continue;
    if (auto emptied = output->startEmpty(); !emptied) return refuse(emptied.error().line);
  }
  return outputs;
}

}  // namespace app
