#include "app/options/adapters.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

TEST(Adapters, ARefusedOpenNamesTheGroupThatOwnsTheAdapterAndHowToJoinIt) {
  test::TempDir folder;
  const auto adapter = folder.path() / "i2c-1";
  std::ofstream(adapter) << "";
  const std::string group = ::getgrgid(::getegid())->gr_name;
  EXPECT_EQ(app::joinGroupHint(adapter), "it belongs to the group " + group +
                                             ": join it with 'sudo usermod -aG " + group +
                                             " $USER' and log in again");
}

// One adapter a line, as scripts read i2cdetect -l: what a replug does not change is there too.
TEST(Adapters, TheListingHasOneAdapterALine) {
  test::TempDir folder;
  const app::AdapterFolders folders{folder.path() / "dev", folder.path() / "sys-class-i2c-dev"};
  std::filesystem::create_directories(folders.devices);
  for (const auto& [node, name] :
       {std::pair{"i2c-2", "SMBus stub driver"}, std::pair{"i2c-0", "CP2112 SMBus Bridge on hidraw0"}}) {
    std::ofstream(folders.devices / node) << "";
    std::filesystem::create_directories(folders.names / node);
    std::ofstream(folders.names / node / "name") << name << "\n";
  }
  const auto hid = folder.path() / "sys-devices" / "hid";
  std::filesystem::create_directories(hid / "i2c-0");
  std::ofstream(hid / "uevent") << "HID_UNIQ=00A1B2\nHID_PHYS=usb-0000:00:14.0-2/input0\n";
  std::filesystem::create_directory_symlink(hid / "i2c-0", folders.names / "i2c-0" / "device");
  // Plain files stand for the nodes here: what they speak cannot be asked.
  EXPECT_EQ(app::adapterListing(folders),
            (folders.devices / "i2c-0").string() +
                "\tCP2112 SMBus Bridge on hidraw0\t-\t00A1B2\tusb-0000:00:14.0-2/input0\n" +
                (folders.devices / "i2c-2").string() + "\tSMBus stub driver\t-\t-\t-\n");
  EXPECT_EQ(app::adapterListing({folder.path() / "none", folders.names}), "");
}

}  // namespace
