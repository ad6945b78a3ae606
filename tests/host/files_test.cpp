/*
 * Exercises the platform's file calls against a temporary folder that stands for the device's
 * root. Tests prepare files, folders and links with std::filesystem, act through device paths with
 * backslashes, then look at the real folder again to see what happened. Several also require that
 * no handle stays open, after refused opens as well as successful ones.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "tests/support/host_fixture.h"

namespace {

namespace fs = std::filesystem;

class HostFiles : public ::testing::Test {
 protected:
  // gtest runs this before each test, so each one starts with an empty DFI folder in its own
  // fixture.
  void SetUp() override { fs::create_directories(host.folder.path() / "DFI"); }
  void writeFile(const fs::path& relative, const std::string& content) {
    std::ofstream(host.folder.path() / relative, std::ios::binary) << content;
  }
  test::HostFixture host;
};

TEST_F(HostFiles, DevicePathsLiveUnderTheRootAndMatchWithoutCase) {
  writeFile("DFI/Image.dfi", "abc");
  HANDLE file = CreateFileW(u"\\dfi\\IMAGE.DFI", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[8] = {};
  // Starting at 99 shows that the call itself stores the count.
  DWORD read = 99;
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 3u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(host::handles().openCount(), 0u);
}

TEST_F(HostFiles, RefusesWhatTheDeviceWouldNotOpen) {
  fs::create_directories(host.folder.path() / "DFI" / "folder.dfi");
  // In turn: a name that does not exist, a folder, a path climbing out of the root, and a path
  // without the leading backslash.
  for (const auto* name :
       {u"\\DFI\\missing.dfi", u"\\DFI\\folder.dfi", u"\\DFI\\..\\..\\etc\\passwd", u"DFI\\x"}) {
    EXPECT_EQ(CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  }
  // A folder holding the name blocks creation just as a file would.
  EXPECT_EQ(
      CreateFileW(u"\\DFI\\folder.dfi", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(host::handles().openCount(), 0u);
}

TEST_F(HostFiles, CreateNewMakesOnlyWhereNothingStandsAndDeleteRemoves) {
  writeFile("DFI/marker.txt", "old");
  // marker.txt already holds this name, since case is ignored, so CREATE_NEW must fail.
  EXPECT_EQ(CreateFileW(u"\\DFI\\Marker.TXT", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_TRUE(DeleteFileW(u"\\DFI\\marker.txt"));
  HANDLE file = CreateFileW(u"\\DFI\\marker.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  // A size of zero shows that the new file kept nothing of "old".
  EXPECT_EQ(fs::file_size(host.folder.path() / "DFI/marker.txt"), 0u);

  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(u"\\DFI\\marker.txt", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(found.cFileName), u"marker.txt");
  EXPECT_TRUE(FindClose(search));

  EXPECT_TRUE(DeleteFileW(u"\\DFI\\MARKER.TXT"));
  EXPECT_FALSE(fs::exists(host.folder.path() / "DFI/marker.txt"));
  EXPECT_FALSE(DeleteFileW(u"\\DFI\\marker.txt"));
  EXPECT_EQ(FindFirstFileW(u"\\DFI\\marker.txt", &found), INVALID_HANDLE_VALUE);
  // The folder exists, but deleting is for files and must refuse it.
  EXPECT_FALSE(DeleteFileW(u"\\DFI"));
}

TEST_F(HostFiles, TheDeviceFolderMayBeALinkButNoLinkInItIsFollowedToMakeLookAtOrRemoveAFile) {
  // fs::remove takes away only an empty folder, so this has to come before anything is written
  // into DFI.
  fs::remove(host.folder.path() / "DFI");
  fs::create_directories(host.folder.path() / "real-dfi");
  fs::create_directory_symlink(host.folder.path() / "real-dfi", host.folder.path() / "DFI");
  writeFile("target.txt", "keep");
  fs::create_symlink(host.folder.path() / "target.txt", host.folder.path() / "real-dfi" / "link.txt");

  // The link itself occupies the name, so nothing may be created through it.
  EXPECT_EQ(CreateFileW(u"\\DFI\\link.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
            INVALID_HANDLE_VALUE);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(u"\\DFI\\link.txt", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  // The search describes the link, not its target; the comparison is exact, so no other attribute
  // bit may be set.
  EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_TRUE(DeleteFileW(u"\\DFI\\link.txt"));
  EXPECT_FALSE(fs::is_symlink(host.folder.path() / "real-dfi" / "link.txt"));

  HANDLE made =
      CreateFileW(u"\\DFI\\new.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  EXPECT_TRUE(fs::is_regular_file(host.folder.path() / "real-dfi" / "new.txt"));
  // Reading "keep" here proves that neither the refused creation nor the deletion reached the file
  // behind the link.
  std::ifstream target(host.folder.path() / "target.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "keep");
}

TEST_F(HostFiles, AnUnknownDeviceOrHandleFails) {
  EXPECT_EQ(CreateFileW(u"O2C1:", 0, 0, nullptr, 0, 0, nullptr), INVALID_HANDLE_VALUE);
  // INVALID_HANDLE_VALUE is what a failed open returns, so using it unchecked must fail in each of
  // these calls.
  char byte = 0;
  EXPECT_FALSE(DeviceIoControl(INVALID_HANDLE_VALUE, 1, &byte, 1, nullptr, 0, nullptr, nullptr));
  EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, &byte, 1, nullptr, nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

}  // namespace
