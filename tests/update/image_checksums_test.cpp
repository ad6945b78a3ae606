/*
 * Checks how a SHA256SUMS file in the device folder decides whether DownloadDFI() may program an
 * image. Each parameterized case puts two images in the folder, builds the list from their
 * digests, runs the download in a dialog and then looks at the emulated gauge's flash, the boxes,
 * the bus log and the result files. A last test covers a list that exists but cannot be read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/support/gauge_rig.h"
#include "tests/support/hex.h"
#include "tests/support/sha256_hex.h"
#include "update/update.h"

namespace {

using test::GaugeRig;
using test::Image;
using test::sampleImage;

const std::string kImage127 = "QOV_R5_FW127_DV3.dfi";
const std::string kImage130 = "QOV_R5_FW130_MP.dfi";

using test::sha256Hex;

// toupper() is undefined for negative values other than EOF, hence the cast to unsigned char
// first.
std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Works on its own copy and inverts one bit, so the result always differs from the input at that
// byte. The index must lie within the image.
Image flipped(Image bytes, std::size_t at) {
  bytes[at] ^= 0x01;
  return bytes;
}

struct ChecksumCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  Image image;     // what lies in the device folder as the FW130 image
  Image intended;  // what the list vouches for as the FW130 image
  // SHA256SUMS from the digests of the FW127 image and of the intended FW130 image; none when null.
  std::function<std::string(const std::string& sum127, const std::string& sum130)> sums;
  // True when the image must reach the flash, false when the run must stop before the key is sent.
  bool programs;
};

class ImageChecksums : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(ImageChecksums, OnlyAListedImageWithItsDigestIsProgrammed) {
  const auto& c = GetParam();
  GaugeRig rig;
  rig.writeDfiFile(kImage127, sampleImage(127));
  rig.writeDfiFile(kImage130, c.image);
  // An empty function means no list is written at all, which is a different case from a list that
  // lacks the image.
  if (c.sums) {
    // The digest comes from the intended image, not from the one in the folder; that difference is
    // what makes the flipped cases fail.
    const std::string text = c.sums(sha256Hex(sampleImage(127)), sha256Hex(c.intended));
    rig.writeDfiFile("SHA256SUMS", Image(text.begin(), text.end()));
  }
  rig.runInDialog([](host::Dialog&) { DownloadDFI(); });

  const Image flash(rig.gauge().dataFlash().begin(), rig.gauge().dataFlash().end());
  if (c.programs) {
    EXPECT_TRUE(rig.boxTexts().empty());
    // Only the first 1024 bytes are compared, as an image may be longer than the data flash.
    EXPECT_EQ(flash, Image(c.image.begin(), c.image.begin() + 1024));
    EXPECT_TRUE(rig.dfiFileExists("OK_DFI_Download.txt"));
    EXPECT_TRUE(g_dfiRun.digestKnown);
    EXPECT_EQ(test::hex(g_dfiRun.imageDigest), sha256Hex(c.image));
  } else {
    EXPECT_EQ(rig.host.boxes.boxes(),
              (std::vector<host::MessageBoxRequest>{{u" DFI file does not match SHA256SUMS ", u"ERROR"}}));
    EXPECT_EQ(rig.busLog().find("****"), std::string::npos) << "the key was sent";
    EXPECT_EQ(rig.busLog().find("@0x0b"), std::string::npos) << "ROM mode was entered";
    // A refused run leaves neither result file, since nothing was attempted on the battery.
    EXPECT_FALSE(rig.dfiFileExists("OK_DFI_Download.txt") || rig.dfiFileExists("NG_DFI_Download.txt"));
    // The flash still reads 0xFF throughout, so it was neither erased to something else nor partly
    // written.
    EXPECT_EQ(flash, Image(1024, 0xFF));
  }
  // Holds for both outcomes: the refusal must close its files just as a full run does.
  EXPECT_EQ(host::handles().openCount(), 0u);
}

// The plain form of the list: digest, two spaces, name and a line feed, for both images.
const auto both = [](const std::string& sum127, const std::string& sum130) {
  return sum127 + "  " + kImage127 + "\n" + sum130 + "  " + kImage130 + "\n";
};

// The accepted cases vary only the list's form. In "name_in_another_case" the FW127 image is not
// listed and the run still programs, so only the chosen image needs an entry. In "not_listed" the
// FW127 image is vouched for, yet the run must stop and not fall back to it. The flip at byte 1050
// lies beyond the 1024 bytes of flash, so only a digest over the whole file can notice it.
INSTANTIATE_TEST_SUITE_P(
    Sums, ImageChecksums,
    ::testing::Values(
        ChecksumCase{"no_list", sampleImage(130), sampleImage(130), nullptr, true},
        ChecksumCase{"listed", sampleImage(130), sampleImage(130), both, true},
        ChecksumCase{"binary_mode_upper_case_crlf_no_final_newline", sampleImage(130), sampleImage(130),
                     [](const std::string& sum127, const std::string& sum130) {
                       // The asterisk replaces the second space, as in the binary mode of
                       // sha256sum. The last line ends without a line feed, so the parser must
                       // also accept an entry that the end of the file closes.
                       return sum127 + " *" + kImage127 + "\r\n" + upper(sum130) + " *" + kImage130;
                     },
                     true},
        ChecksumCase{
            "name_in_another_case", sampleImage(130), sampleImage(130),
            [](const std::string&, const std::string& sum130) { return sum130 + "  qov_r5_fw130_mp.DFI\n"; },
            true},
        ChecksumCase{"name_after_dot_slash", sampleImage(130), sampleImage(130),
                     [](const std::string& sum127, const std::string& sum130) {
                       return sum127 + "  ./" + kImage127 + "\n" + sum130 + " *./" + kImage130 + "\n";
                     },
                     true},
        ChecksumCase{"one_flipped_byte", flipped(sampleImage(130), 517), sampleImage(130), both, false},
        ChecksumCase{"a_flipped_byte_past_the_data_flash", flipped(sampleImage(130, 1100), 1050),
                     sampleImage(130, 1100), both, false},
        ChecksumCase{
            "not_listed", sampleImage(130), sampleImage(130),
            [](const std::string& sum127, const std::string&) { return sum127 + "  " + kImage127 + "\n"; },
            false},
        ChecksumCase{"listed_twice_once_wrongly", sampleImage(130), sampleImage(130),
                     [](const std::string& sum127, const std::string& sum130) {
                       // The right entry comes first and the second gives the FW130 name the FW127
                       // digest, so stopping at the first match would wrongly pass.
                       return sum130 + "  " + kImage130 + "\n" + sum127 + "  " + kImage130 + "\n";
                     },
                     false},
        ChecksumCase{"listed_under_a_path", sampleImage(130), sampleImage(130),
                     [](const std::string&, const std::string& sum130) {
                       return sum130 + "  DFI/" + kImage130 + "\n";
                     },
                     false},
        ChecksumCase{
            "listed_in_another_folder", sampleImage(130), sampleImage(130),
            [](const std::string&, const std::string& sum130) { return sum130 + "  ../" + kImage130 + "\n"; },
            false},
        ChecksumCase{"a_digest_one_digit_short", sampleImage(130), sampleImage(130),
                     [](const std::string&, const std::string& sum130) {
                       // Dropping the first digit leaves 63 of the 64 that a SHA-256 digest has.
                       return sum130.substr(1) + "  " + kImage130 + "\n";
                     },
                     false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// An unreadable list must not count as a missing one, because without a list the image is
// programmed.
TEST(ImageChecksums, AListThatCannotBeReadStopsTheRun) {
  GaugeRig rig;
  rig.writeDfiFile(kImage130, sampleImage(130));
  // A directory under the list's name exists but cannot be read as a file.
  std::filesystem::create_directory(rig.dfiPath("SHA256SUMS"));
  rig.runInDialog([](host::Dialog&) { DownloadDFI(); });
  EXPECT_EQ(rig.boxTexts(), std::vector<std::u16string>{u" DFI file does not match SHA256SUMS "});
  EXPECT_EQ(rig.busLog().find("@0x0b"), std::string::npos);
}

}  // namespace
