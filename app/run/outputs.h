#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/host_error.h"
#include "app/options/input.h"
#include "app/options/options.h"
#include "platform/host/trace_sink.h"
#include "platform/linux/unique_fd.h"
#include "platform/linux/unstalled_output.h"

namespace app {

// An output written as the run goes (the trace, the bus log), a line at a time, never waiting for
// its reader: one that stops taking it loses the rest, said once.
class StreamingOutput final : public host::TraceSink {
 public:
  StreamingOutput(std::string what, std::filesystem::path path, host::UniqueFd fd);
  StreamingOutput(const StreamingOutput&) = delete;
  StreamingOutput& operator=(const StreamingOutput&) = delete;

  std::ostream& stream() { return stream_; }
  // A regular file starts empty; a device or a pipe is written as it is.
  host::Result<host::Done> startEmpty();
  void write(std::string_view text) override;
  // What is still kept goes out, within the run's grace.
  void drain();
  // "PATH: the trace is incomplete: REASON" once a write was lost.
  std::optional<std::string> incomplete() const;

 private:
  std::string what_;
  std::filesystem::path path_;
  host::UnstalledOutput output_;
  host::UnstalledStreambuf lines_{output_};
  std::ostream stream_{&lines_};
};

// The report, whole or absent: a regular file named directly (or one not there yet) is written
// to a temporary file in its folder and renamed into place; one reached through a link, a device,
// a pipe or a terminal is written in place through it, never replaced. "-" is the tool's standard
// output, written through its stream.
class ReportOutput {
 public:
  ReportOutput(std::filesystem::path path, host::UniqueFd inPlace, host::UniqueFd folder);
  explicit ReportOutput(std::ostream& standardOutput) : path_("standard output"), stream_(&standardOutput) {}
  // Fails with the line to say when the report is incomplete or absent.
  host::Result<host::Done> write(std::string_view text);

 private:
  std::filesystem::path path_;
  host::UniqueFd inPlace_;
  host::UniqueFd folder_;
  std::ostream* stream_ = nullptr;
};

// The report's name for the tool's standard output.
inline constexpr std::string_view kReportOnOutput = "-";

struct Outputs {
  std::unique_ptr<StreamingOutput> trace;
  std::unique_ptr<StreamingOutput> busLog;
  std::optional<ReportOutput> report;
};

// Where an output may be: never one of the run's inputs, never in the device folder "\DFI\" at
// any depth, never one of the emulated gauge's files (its state file and those it keeps beside
// it), never the same file as another output. Files are told by their identity (device and inode),
// links followed, so two names for one file are one file.
class OutputRule {
 public:
  // Scans the device folder and the emulated gauge's folder once, for every output of the run.
  OutputRule(const Options& options, std::vector<Input> inputs);

  // Files found to be inputs since.
  void addInputs(std::vector<Input> more);

  // Why no output `path` may be the file opened and found to be `status`; empty when it may.
  std::optional<std::string> refusalOfFile(const std::filesystem::path& path,
                                           const struct stat& status) const;
  // Why no output `path` may be made as `name` in the folder open as `folder`; empty when it may.
  std::optional<std::string> refusalOfNew(const std::filesystem::path& path, int folder,
                                          const std::string& name) const;
  // `path`, the file found as `status`, is now `what`'s output: no other output may be it.
  void taken(const std::string& what, const std::filesystem::path& path, const struct stat& status);

 private:
  std::vector<Input> inputs_;
  std::vector<Input> deviceFiles_;
  std::optional<Input> deviceFolder_;
  std::vector<Input> gaugeFiles_;
  std::optional<struct stat> gaugeFolder_;
  std::string gaugeName_;
  std::vector<Input> outputs_;
};

// Standard output and error are outputs too. One that is a regular file the run reads or keeps (an
// image, SHA256SUMS, the settings file, anything in "\DFI\", the emulated gauge's files) is put on
// /dev/null before anything is written through it; the refusal is returned, to be said on the other
// one, or on neither when both are refused.
struct StandardStreamRefusal {
  std::string line;
  bool output = false;
  bool error = false;
};
std::optional<StandardStreamRefusal> refuseStandardStreams(const OutputRule& rule);

// The outputs the options name that are FIFOs, opened for writing before any lock is taken, so
// that one no process reads is refused first; openOutputs takes them over as they are.
struct OpenedFifos {
  std::vector<std::pair<std::filesystem::path, host::UniqueFd>> fifos;
};
Result<OpenedFifos> openFifoOutputs(const Options& options);

// Opens the outputs the options ask for, once every input has been validated, each judged by the
// rule on the file it opened, before anything is written or emptied: a refused start leaves every
// file as it was, and takes back the files it made.
Result<Outputs> openOutputs(const Options& options, OutputRule& rule, OpenedFifos fifos);

}  // namespace app
