#include "app/run/wired_logic.h"

#include <span>

#include "app/run/tool_icons.h"
#include "platform/host/icon_group.h"
#include "ui/dialog_template.h"
#include "ui/resource.h"
#include "update/journal.h"
#include "update/update.h"

namespace app {

namespace {

// The icon images' own resource numbers: group 101 has nine, group 105 three.
constexpr WORD kFirstIconOf101 = 1;
// Group 101's nine images take numbers 1 to 9, so these run from 10 to 12.
constexpr WORD kFirstIconOf105 = 10;

// Adds the device within the initialiser list, so the table is filled before the installation
// receives it.
host::DeviceTable& withDriver(host::DeviceTable& devices, drivers::I2cDriver& driver) {
  devices.add(u"O2C1:", driver);
  return devices;
}

}  // namespace

WiredLogic::WiredLogic(const LogicParts& parts)
    : dialogs_(parts.renderer, parts.clock),
      installation_(host::Services{parts.clock, parts.presenter, parts.trace,
                                   withDriver(devices_, parts.driver), parts.root, dialogs_, nullptr,
                                   parts.notes}) {
  module_.add(
      RT_DIALOG_ID, IDD_BATTERY_DFI_UPDATE,
      std::as_bytes(std::span(IDD_BATTERY_DFI_UPDATE_TEMPLATE, IDD_BATTERY_DFI_UPDATE_TEMPLATE_SIZE)));
  // Carried as on the device, though nothing of the logic loads them.
  host::addIconGroup(module_, IDI_BATTERY_DFI_UPDATE, kFirstIconOf101, toolIconFile101());
  host::addIconGroup(module_, IDI_BATTERY_DFI_UPDATE_SMALL, kFirstIconOf105, toolIconFile105());
  g_fullAccessKeySet = parts.key.has_value();
  g_fullAccessKey = parts.key.value_or(FullAccessKey{0, 0});
  g_romModeFirmware = parts.romModeFirmware.value_or(0);
}

WiredLogic::~WiredLogic() {
  // The run's record, if one stands, is the next run's to judge, as when its process ends.
  LeaveJournalRecord();
  g_fullAccessKeySet = false;
  g_fullAccessKey = FullAccessKey{0, 0};
  g_romModeFirmware = 0;
}

int WiredLogic::runWinMain() { return WinMain(instance(), nullptr, nullptr, 0); }

}  // namespace app
