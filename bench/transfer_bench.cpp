#include <benchmark/benchmark.h>

#include <numeric>

#include "bench/sim_update_rig.h"
#include "bus/i2c_transfer.h"
#include "gauge/gauge.h"

namespace {

// One transfer of each kind handed to the driver as the logic hands it, on the emulated gauge;
// the bus functions' fixed pauses and trace are left out.
class DriverTransfer : public benchmark::Fixture {
 public:
  void SetUp(benchmark::State&) override { rig = std::make_unique<bench::SimUpdateRig>(); }
  void TearDown(benchmark::State&) override { rig.reset(); }

  bool control(DWORD code, I2cTransfer& record, DWORD length) {
    return rig->driver->control(code, &record, length);
  }
  void valueWrite(BYTE address, BYTE reg, std::int32_t value, std::int32_t count) {
    I2cTransfer record{};
    record.I2CSlaveAddr = address;
    record.reg = reg;
    record.value = value;
    record.byteCount = count;
    control(IOCTL_I2C_WriteValue, record, I2C_WRITE_INPUT_LENGTH);
  }

  std::unique_ptr<bench::SimUpdateRig> rig;
};

BENCHMARK_F(DriverTransfer, Read)(benchmark::State& state) {
  I2cTransfer record{};
  record.I2CSlaveAddr = GAUGE_ADDR_NORMAL;
  record.reg = GAUGE_REG_AVERAGE_CURRENT;
  record.byteCount = 2;
  for (auto _ : state) {
    if (!control(IOCTL_I2C_Read, record, I2C_READ_INPUT_LENGTH)) state.SkipWithError("the read failed");
    benchmark::DoNotOptimize(record.data);
  }
}

BENCHMARK_F(DriverTransfer, ValueWrite)(benchmark::State& state) {
  I2cTransfer record{};
  record.I2CSlaveAddr = GAUGE_ADDR_NORMAL;
  record.reg = GAUGE_REG_CONTROL;
  record.byteCount = 2;
  record.value = SUBCMD_CONTROL_STATUS;
  for (auto _ : state) {
    if (!control(IOCTL_I2C_WriteValue, record, I2C_WRITE_INPUT_LENGTH))
      state.SkipWithError("the write failed");
  }
}

// A row's data block in ROM mode; the row is never committed, so the state file is not rewritten.
BENCHMARK_F(DriverTransfer, BlockWrite)(benchmark::State& state) {
  valueWrite(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, 0x1234, 2);
  valueWrite(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, 0x5678, 2);
  valueWrite(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, SUBCMD_ROM_MODE, 2);
  BYTE row[DATA_FLASH_ROW_SIZE];
  std::iota(std::begin(row), std::end(row), BYTE{0});
  I2cTransfer record{};
  record.I2CSlaveAddr = GAUGE_ADDR_ROM;
  record.reg = ROM_REG_DATA;
  record.byteCount = DATA_FLASH_ROW_SIZE;
  std::copy(std::begin(row), std::end(row), record.data);
  record.sourceAddress = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(row));
  for (auto _ : state) {
    if (!control(IOCTL_I2C_Write, record, I2C_WRITE_INPUT_LENGTH))
      state.SkipWithError("the block write failed");
  }
}

}  // namespace
