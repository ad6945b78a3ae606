#include "platform/host/host_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// With -v a note is echoed on standard error as it is made; one its maker has said there already
// is kept for the report without being said twice.
TEST(HostNotes, AKeptNoteIsNotEchoedAgainAndBothAreKept) {
  std::vector<std::string> echoed;
  host::HostNotes notes([&echoed](const std::string& note) { echoed.push_back(note); });
  notes.add("Shutdown and sleep blocked during the update");
  notes.keep("/dev/i2c-1: a transfer failed with ENXIO");
  EXPECT_EQ(echoed, std::vector<std::string>{"Shutdown and sleep blocked during the update"});
  EXPECT_EQ(notes.from(0), (std::vector<std::string>{"Shutdown and sleep blocked during the update",
                                                     "/dev/i2c-1: a transfer failed with ENXIO"}));
}

}  // namespace
