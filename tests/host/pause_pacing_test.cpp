// On the real clock the host's own work between two bus requests counts inside the pause between
// them: the update keeps the pace of its pauses, and the gauge still gets at least each pause.
#include <gtest/gtest.h>

#include "platform/host/dialog_manager.h"
#include "platform/host/headless_renderer.h"
#include "platform/host/services.h"
#include "platform/platform.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/temp_dir.h"

namespace {

using host::Milliseconds;

// A clock that is not virtual but moves only when told: by a pause (late by `overrun`), or by
// work the test says took time.
class SteppedClock final : public host::Clock {
 public:
  Milliseconds now() const override { return now_; }
  void pause(Milliseconds duration) override {
    pauses.push_back(duration);
    now_ += duration + overrun;
  }
  void waitUntil(Milliseconds deadline) override { now_ = std::max(now_, deadline); }
  bool isVirtual() const override { return false; }
  void work(Milliseconds duration) { now_ += duration; }

  std::vector<Milliseconds> pauses;
  Milliseconds overrun{0};

 private:
  Milliseconds now_{0};
};

// A bus whose requests take 10 ms, each noted with when it started.
class TimedBus final : public host::Device {
 public:
  explicit TimedBus(SteppedClock& clock) : clock_(clock) {}
  bool open() override { return true; }
  bool control(std::uint32_t, void*, std::uint32_t) override {
    started.push_back(clock_.now());
    clock_.work(Milliseconds(10));
    return true;
  }
  std::vector<Milliseconds> started;

 private:
  SteppedClock& clock_;
};

TEST(PausePacing, TheHostsWorkCountsInsideThePauseButNeverShortensTheGapBetweenRequests) {
  SteppedClock clock;
  test::RecordingPresenter boxes;
  host::MemoryTraceSink trace;
  test::TempDir folder;
  host::DeviceRoot root(folder.path());
  host::HeadlessRenderer renderer(clock);
  host::DialogManager dialogs(renderer, clock);
  TimedBus bus(clock);
  host::DeviceTable devices;
  devices.add(u"O2C1:", bus);
  const host::Installation installation(host::Services{clock, boxes, trace, devices, root, dialogs});
  const auto request = [] {
    HANDLE device = CreateFileW(u"O2C1:", 0, 0, nullptr, 0, 0, nullptr);
    DeviceIoControl(device, 0, nullptr, 0, nullptr, 0, nullptr, nullptr);
    CloseHandle(device);
  };

  request();
  clock.work(Milliseconds(20));  // the trace, the bus log, a repaint
  Sleep(50);
  Sleep(100);  // right after a pause: none of it was work
  request();
  clock.work(Milliseconds(80));  // slower than the pause
  Sleep(50);
  request();
  // A box's time is the person's: the pause after it is whole.
  boxes.onShow([&clock](const host::MessageBoxRequest&, std::size_t) { clock.work(Milliseconds(5000)); });
  MessageBoxW(nullptr, u"x", nullptr, MB_OK);
  Sleep(200);
  request();
  // A pause that ends late: the next one before the same request is shorter by the delay.
  clock.overrun = Milliseconds(7);
  Sleep(50);
  clock.overrun = Milliseconds(0);
  Sleep(100);
  request();

  EXPECT_EQ(clock.pauses, (std::vector<Milliseconds>{Milliseconds(30), Milliseconds(100), Milliseconds(0),
                                                     Milliseconds(200), Milliseconds(50), Milliseconds(93)}));
  ASSERT_EQ(bus.started.size(), 5u);
  const Milliseconds took(10);
  EXPECT_GE(bus.started[1] - (bus.started[0] + took), Milliseconds(150));
  EXPECT_GE(bus.started[2] - (bus.started[1] + took), Milliseconds(50));
  EXPECT_GE(bus.started[4] - (bus.started[3] + took), Milliseconds(150));
}

}  // namespace
