#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "platform/host/trace_sink.h"
#include "platform/host/unique_fd.h"

namespace app {

// A file the run reads: no output may be written over it.
struct Input {
  std::string what;  // "the state file /x/sim-gauge.json"
  struct stat status {};
};

// An output written as the run goes (the trace, the bus log), unbuffered; the first write that
// fails is kept, so that it can be said once.
class StreamingOutput final : public std::streambuf, public host::TraceSink {
 public:
  StreamingOutput(std::string what, std::filesystem::path path, host::UniqueFd fd);
  StreamingOutput(const StreamingOutput&) = delete;
  StreamingOutput& operator=(const StreamingOutput&) = delete;

  std::ostream& stream() { return stream_; }
  // A regular file starts empty; a device or a pipe is written as it is.
  bool startEmpty(std::string& error);
  void write(std::string_view text) override;
  // "PATH: the trace is incomplete: REASON" once a write failed.
  std::optional<std::string> incomplete() const;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize size) override;

 private:
  std::string what_;
  std::filesystem::path path_;
  host::UniqueFd fd_;
  int failure_ = 0;
  std::ostream stream_{this};
};

// The report, whole or absent: a regular file (or one not there yet) is written to a temporary
// file in its folder and renamed into place; a device or a pipe is written in place.
class ReportOutput {
 public:
  ReportOutput(std::filesystem::path path, host::UniqueFd inPlace, host::UniqueFd folder);
  // False, with the line to say in `why`, when the report is incomplete or absent.
  bool write(std::string_view text, std::string& why);

 private:
  std::filesystem::path path_;
  host::UniqueFd inPlace_;
  host::UniqueFd folder_;
};

struct Outputs {
  std::unique_ptr<StreamingOutput> trace;
  std::unique_ptr<StreamingOutput> busLog;
  std::optional<ReportOutput> report;
};

// Opens the outputs the options ask for, once every input has been validated. An output that is
// the same file as one of `inputs` is refused, and a regular file is emptied only once every
// output has passed, so a refused start leaves each file as it was. Null with one line in `error`.
std::optional<Outputs> openOutputs(const Options& options, const std::vector<Input>& inputs,
                                   std::string& error);

}  // namespace app
