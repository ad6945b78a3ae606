// The handheld's touchscreen inside the guest: a multitouch device made through uinput, which
// taps where it is told. Reads "tap X Y" lines (screen pixels) from standard input, the serial
// line the host writes to; writes the device's event node to the file it is given once the
// kernel has made it, and "touch: tapped X Y" after each tap.
//
// usage: touch_panel WIDTH HEIGHT NODE_FILE
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>
#include <thread>
#include <utility>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "touch: %s: %s\n", what, std::strerror(errno));
  return 1;
}

bool emit(int fd, std::initializer_list<input_event> events) {
  for (input_event one : events) {
    if (write(fd, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) return false;
  }
  return true;
}

input_event event(unsigned short type, unsigned short code, int value) {
  input_event made{};
  made.type = type;
  made.code = code;
  made.value = value;
  return made;
}

// One finger down and up again, as protocol B reports it.
bool tap(int fd, int x, int y, int tracking) {
  const bool down = emit(
      fd, {event(EV_ABS, ABS_MT_SLOT, 0), event(EV_ABS, ABS_MT_TRACKING_ID, tracking),
           event(EV_ABS, ABS_MT_POSITION_X, x), event(EV_ABS, ABS_MT_POSITION_Y, y), event(EV_ABS, ABS_X, x),
           event(EV_ABS, ABS_Y, y), event(EV_KEY, BTN_TOUCH, 1), event(EV_SYN, SYN_REPORT, 0)});
  // A finger rests a moment (FINGER_REST in drive-handheld.py); the application reads the press
  // before the release.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  return down && emit(fd, {event(EV_ABS, ABS_MT_TRACKING_ID, -1), event(EV_KEY, BTN_TOUCH, 0),
                           event(EV_SYN, SYN_REPORT, 0)});
}

// A direct-touch multitouch screen of this many pixels.
bool setUp(int fd, int width, int height) {
  const std::pair<unsigned long, int> bits[] = {{UI_SET_EVBIT, EV_KEY},
                                                {UI_SET_KEYBIT, BTN_TOUCH},
                                                {UI_SET_EVBIT, EV_ABS},
                                                {UI_SET_PROPBIT, INPUT_PROP_DIRECT},
                                                {UI_SET_ABSBIT, ABS_X},
                                                {UI_SET_ABSBIT, ABS_Y},
                                                {UI_SET_ABSBIT, ABS_MT_SLOT},
                                                {UI_SET_ABSBIT, ABS_MT_TRACKING_ID},
                                                {UI_SET_ABSBIT, ABS_MT_POSITION_X},
                                                {UI_SET_ABSBIT, ABS_MT_POSITION_Y}};
  for (const auto& [request, bit] : bits) {
    if (ioctl(fd, request, bit) != 0) return false;
  }
  const std::pair<unsigned short, int> axes[] = {{ABS_X, width - 1},
                                                 {ABS_Y, height - 1},
                                                 {ABS_MT_POSITION_X, width - 1},
                                                 {ABS_MT_POSITION_Y, height - 1},
                                                 {ABS_MT_SLOT, 0},
                                                 {ABS_MT_TRACKING_ID, 65535}};
  for (const auto& [code, maximum] : axes) {
    uinput_abs_setup axis{};
    axis.code = code;
    axis.absinfo.maximum = maximum;
    if (ioctl(fd, UI_ABS_SETUP, &axis) != 0) return false;
  }
  uinput_setup setup{};
  setup.id.bustype = BUS_VIRTUAL;
  std::snprintf(setup.name, sizeof setup.name, "handheld touchscreen");
  return ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
}

// /dev/input/eventN of the device, from its sysfs folder.
std::string eventNode(const std::string& sysname) {
  std::error_code failed;
  for (const auto& entry :
       std::filesystem::directory_iterator("/sys/devices/virtual/input/" + sysname, failed)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("event")) return "/dev/input/" + name;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: touch_panel WIDTH HEIGHT NODE_FILE\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const int fd = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail("/dev/uinput");

  if (!setUp(fd, width, height)) return fail("creating the touchscreen");

  char sysname[64] = {};
  if (ioctl(fd, UI_GET_SYSNAME(sizeof sysname), sysname) < 0) return fail("naming the touchscreen");
  std::string node;
  for (int attempt = 0; attempt < 100 && (node.empty() || access(node.c_str(), F_OK) != 0); ++attempt) {
    node = eventNode(sysname);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (node.empty()) return fail("finding the touchscreen's event node");
  std::ofstream(argv[3]) << node << "\n";

  int tracking = 1;
  std::string command;
  int x = 0;
  int y = 0;
  while (std::cin >> command) {
    if (command != "tap" || !(std::cin >> x >> y)) continue;
    if (!tap(fd, x, y, tracking++)) return fail("tapping");
    std::printf("touch: tapped %d %d\n", x, y);
    std::fflush(stdout);
  }
  ioctl(fd, UI_DEV_DESTROY);
  close(fd);
  return 0;
}
