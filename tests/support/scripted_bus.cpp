/*
 * Records each transfer before deciding whether to refuse it, so refused requests appear in
 * `transfers` as well.
 */
#include "tests/support/scripted_bus.h"

#include <algorithm>

namespace test {

bool ScriptedBus::read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) {
  transfers.push_back({true, address, reg, std::vector<std::uint8_t>(received.size())});
  if (refuseRequests) return false;
  // A register without queued replies gets an empty queue here, and its read succeeds with zeros.
  auto& queue = replies_[{address, reg}];
  std::fill(received.begin(), received.end(), 0);
  if (!queue.empty()) {
    const auto& reply = queue.front();
    // A reply of 2 bytes to a read of 4 leaves the last two zero; bytes beyond the read's size are
    // dropped.
    std::copy_n(reply.begin(), std::min(reply.size(), received.size()), received.begin());
    queue.pop_front();
  }
  return true;
}

bool ScriptedBus::write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) {
  transfers.push_back({false, address, reg, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  return !refuseRequests;
}

}  // namespace test
