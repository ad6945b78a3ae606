#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace host {

// The device console: where trace lines go.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void write(std::string_view text) = 0;
  // Whether what is written is kept anywhere: when not, a line need not even be formatted.
  virtual bool keeps() const { return true; }
};

// Standard error.
class StreamTraceSink final : public TraceSink {
 public:
  explicit StreamTraceSink(std::ostream& stream) : stream_(stream) {}
  void write(std::string_view text) override;

 private:
  std::ostream& stream_;
};

// A device with no console attached: the lines go nowhere.
class DiscardingTraceSink final : public TraceSink {
 public:
  void write(std::string_view) override {}
  bool keeps() const override { return false; }
};

// Passes the trace on in whole lines, one write each: the logic traces a line in fragments, and a
// console or file written per fragment costs a write for each. What is left of a line when it is
// done goes out then.
class LineTraceSink final : public TraceSink {
 public:
  explicit LineTraceSink(TraceSink& inner) : inner_(inner) {}
  LineTraceSink(const LineTraceSink&) = delete;
  LineTraceSink& operator=(const LineTraceSink&) = delete;
  ~LineTraceSink() override;
  void write(std::string_view text) override;
  bool keeps() const override { return inner_.keeps(); }

 private:
  TraceSink& inner_;
  std::string pending_;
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
