#include "platform/host/trace_sink.h"

namespace host {

void StreamTraceSink::write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream_);
  std::fflush(stream_);
}

}  // namespace host
