/*
 * Registers itself as the host's event listener and turns the callbacks into lines of text that a
 * test can compare. Console text gathers in its own buffer until a line end, another event or a
 * reading of the transcript flushes it, which keeps the order in which things happened. A request
 * is kept as a copy when it goes out, so that the matching result can tell whether the record came
 * back changed.
 */
#include "tests/update/event_transcript.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "platform/host/services.h"
#include "platform/host/text.h"
#include "tests/support/hex.h"

namespace test {

namespace {

std::string inQuotes(std::string_view text) { return "\"" + host::printable(text) + "\""; }

// Field by field: address, fill, count, data, reserved, register, fill, value, source address.
std::string shown(const std::array<std::uint8_t, sizeof(I2cTransfer)>& record) {
  // The offsets are literals, so the assertion below stops the build if the record's end moves.
  // The eight fields cover bytes 0 to 47; the asterisks stand for the four address bytes, 48 to
  // 51.
  struct Field {
    std::size_t offset, size;
  };
  constexpr Field fields[] = {{0, 1}, {1, 3}, {4, 4}, {8, 32}, {40, 2}, {42, 1}, {43, 1}, {44, 4}};
  static_assert(offsetof(I2cTransfer, sourceAddress) == 48 && sizeof(I2cTransfer) == 52);
  std::string text;
  for (const Field& field : fields)
    text += test::hex(std::span(record).subspan(field.offset, field.size)) + " ";
  return text + "********";
}

// Reads the whole 52 bytes whatever length the caller declared, so the input must point to a full
// record.
std::array<std::uint8_t, sizeof(I2cTransfer)> copied(const void* input) {
  std::array<std::uint8_t, sizeof(I2cTransfer)> record{};
  std::memcpy(record.data(), input, record.size());
  return record;
}

}  // namespace

EventTranscript::EventTranscript() { host::services().events = this; }

// Clears the slot and does not restore an earlier listener, so transcripts must not overlap.
EventTranscript::~EventTranscript() { host::services().events = nullptr; }

std::string EventTranscript::text() {
  endTrace();
  return text_;
}

void EventTranscript::event(const std::string& line) {
  endTrace();
  text_ += line + "\n";
}

// Appends to the text directly: going through event() would call back here with the buffer still
// full and never end.
void EventTranscript::endTrace() {
  if (trace_.empty()) return;
  text_ += "trace " + inQuotes(trace_) + "\n";
  trace_.clear();
}

void EventTranscript::paused(host::Milliseconds length) {
  event("pause " + std::to_string(length.count()) + " ms");
}

void EventTranscript::traced(std::string_view text) {
  for (const char c : text) {
    // The line end is stored before the flush and so belongs to the quoted text: "ab\ncd" gives
    // one line for "ab\n" and leaves "cd" pending.
    trace_ += c;
    if (c == '\n') endTrace();
  }
}

void EventTranscript::boxShown(const host::MessageBoxRequest& box) {
  const std::string caption =
      box.caption ? "[" + host::printable(host::toUtf8(*box.caption)) + "]" : "(no caption)";
  event("box " + caption + " " + inQuotes(host::toUtf8(box.text)));
}

void EventTranscript::requesting(std::uint32_t code, const void* input, std::uint32_t declaredLength) {
  char head[48];
  // The longest head takes 41 characters and the terminator, so 48 bytes are enough.
  std::snprintf(head, sizeof head, "request 0x%08x, %u declared: ", code, declaredLength);
  sent_ = copied(input);
  event(head + shown(sent_));
}

void EventTranscript::requested(bool succeeded, const void* input) {
  const auto back = copied(input);
  // Compares all 52 bytes, the masked address included, with the copy from the latest
  // requesting().
  event(std::string(succeeded ? "  succeeded" : "  failed") +
        (back == sent_ ? ", record unchanged" : ", record now: " + shown(back)));
}

void EventTranscript::enabled(int control, bool enable) {
  event("control " + std::to_string(control) + (enable ? " enabled" : " disabled"));
}

void EventTranscript::progressRange(int control, int low, int high) {
  event("control " + std::to_string(control) + " range " + std::to_string(low) + ".." + std::to_string(high));
}

void EventTranscript::progressPosition(int control, int position) {
  event("control " + std::to_string(control) + " position " + std::to_string(position));
}

void EventTranscript::textSet(int control, std::u16string_view text) {
  event("control " + std::to_string(control) + " text " + inQuotes(host::toUtf8(text)));
}

void EventTranscript::timerStarted(std::uintptr_t id, unsigned interval, std::uintptr_t result) {
  event("timer " + std::to_string(id) + " started, every " + std::to_string(interval) +
        " ms: " + std::to_string(result));
}

void EventTranscript::timerStopped(std::uintptr_t id, bool stopped) {
  event("timer " + std::to_string(id) + (stopped ? " stopped" : " not stopped"));
}

void EventTranscript::dialogEnded(std::intptr_t result) { event("dialog ended: " + std::to_string(result)); }

}  // namespace test
