#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace host {

// The device console: where trace lines go.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void write(std::string_view text) = 0;
};

// Standard error.
class StreamTraceSink final : public TraceSink {
 public:
  explicit StreamTraceSink(std::FILE* stream) : stream_(stream) {}
  void write(std::string_view text) override;

 private:
  std::FILE* stream_;
};

// A device with no console attached: the lines go nowhere.
class DiscardingTraceSink final : public TraceSink {
 public:
  void write(std::string_view) override {}
};

class MemoryTraceSink final : public TraceSink {
 public:
  void write(std::string_view text) override { text_ += text; }
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace host
