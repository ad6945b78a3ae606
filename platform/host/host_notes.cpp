/*
 * Keeps notes in the order made, so a size() remembered earlier can serve as the `first` of
 * from().
 */
#include "platform/host/host_notes.h"

namespace host {

void HostNotes::add(std::string note) {
  // Echoed before the move below empties it.
  if (echo_) echo_(note);
  notes_.push_back(std::move(note));
}

std::vector<std::string> HostNotes::from(std::size_t first) const {
  if (first >= notes_.size()) return {};
  return {notes_.begin() + static_cast<std::ptrdiff_t>(first), notes_.end()};
}

}  // namespace host
