#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace host {

// What the host itself says about a run (the shutdown inhibitor, a held signal, the journal): kept
// for the report and the log entry, never on the device console, which is the logic's alone.
class HostNotes {
 public:
  using Echo = std::function<void(const std::string&)>;

  // `echo` also gets each note as it is made (standard error with -v); none for silence.
  explicit HostNotes(Echo echo = {}) : echo_(std::move(echo)) {}

  void add(std::string note);
  // A note its maker has said on standard error already: kept, not echoed a second time.
  void keep(std::string note) { notes_.push_back(std::move(note)); }
  std::size_t size() const { return notes_.size(); }
  // The notes made from the `first` on.
  std::vector<std::string> from(std::size_t first) const;

 private:
  Echo echo_;
  std::vector<std::string> notes_;
};

}  // namespace host
