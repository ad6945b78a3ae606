/*
 * Writes trace text to a stream, or gathers fragments into whole lines for another sink, which
 * must outlive the gatherer because its destructor may still write to it.
 */
#include "platform/host/trace_sink.h"

namespace host {

// The lines come whole: each is passed on as it ends.
void StreamTraceSink::write(std::string_view text) {
  stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

LineTraceSink::~LineTraceSink() {
  if (!pending_.empty()) inner_.write(pending_);
}

void LineTraceSink::write(std::string_view text) {
  for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    const auto line = text.substr(0, end + 1);
    // Only a line begun in an earlier fragment needs joining; others skip the copy.
    if (pending_.empty()) {
      inner_.write(line);
    } else {
      pending_ += line;
      inner_.write(pending_);
      pending_.clear();
    }
    text.remove_prefix(end + 1);
  }
  pending_ += text;
}

}  // namespace host
