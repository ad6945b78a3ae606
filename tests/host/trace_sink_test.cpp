/*
 * Feeds a line-buffering sink fragments that split and join lines, and checks that the sink behind
 * it gets one write per finished line.
 */
#include "platform/host/trace_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps each write apart, as a console or a file would see them.
class Writes final : public host::TraceSink {
 public:
  void write(std::string_view text) override { seen.emplace_back(text); }
  std::vector<std::string> seen;
};

TEST(LineTraceSink, WritesEachLineWholeOnceAndWhatIsLeftAtTheEnd) {
  Writes console;
  {
    host::LineTraceSink lines(console);
    for (const char* fragment : {"Erase ", "row ", "5", "\n", "done\nnext\n", "", "\n", "tail"})
      lines.write(fragment);
    EXPECT_EQ(console.seen, (std::vector<std::string>{"Erase row 5\n", "done\n", "next\n", "\n"}));
  }
  // Leaving the inner scope destroys lines, which hands over the unfinished tail as a fifth write.
  EXPECT_EQ(console.seen.back(), "tail");
  EXPECT_EQ(console.seen.size(), 5u);
}

}  // namespace
