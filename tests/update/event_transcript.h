#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bus/i2c_transfer.h"
#include "platform/host/event_log.h"

namespace test {

// What the logic asks of the installed host while this lives, one event a line, for goldens.
// Console text between two other events is one line, split after each line end; a request shows
// its whole record (the source address masked: it points into the caller's stack) and, when the
// driver changed it, the record it came back as.
class EventTranscript final : public host::EventLog {
 public:
  EventTranscript();
  EventTranscript(const EventTranscript&) = delete;
  EventTranscript& operator=(const EventTranscript&) = delete;
  ~EventTranscript() override;

  std::string text();

  void paused(host::Milliseconds length) override;
  void traced(std::string_view text) override;
  void boxShown(const host::MessageBoxRequest& box) override;
  void requesting(std::uint32_t code, const void* input, std::uint32_t declaredLength) override;
  void requested(bool succeeded, const void* input) override;
  void enabled(int control, bool enable) override;
  void progressRange(int control, int low, int high) override;
  void progressPosition(int control, int position) override;
  void textSet(int control, std::u16string_view text) override;
  void timerStarted(std::uintptr_t id, unsigned interval, std::uintptr_t result) override;
  void timerStopped(std::uintptr_t id, bool stopped) override;
  void dialogEnded(std::intptr_t result) override;

 private:
  using Record = std::array<std::uint8_t, sizeof(I2cTransfer)>;
  void event(const std::string& line);
  void endTrace();

  std::string text_;
  std::string trace_;
  Record sent_{};
};

}  // namespace test
