#include "bus/i2c.h"
#include "gauge/gauge.h"

namespace {

// Raw readings above this bound are discharge currents.
constexpr DWORD CHARGE_CURRENT_BOUND = 2000;

}  // namespace

BOOL MeasureChargingCurrent(int* current) {
  DWORD value = 0;
  BYTE firstByte = 0;
  const int read = I2C_Read(GAUGE_ADDR_NORMAL, GAUGE_REG_AVERAGE_CURRENT, 2, &value, &firstByte, 1);
  *current = static_cast<int>(value);
  if (value > CHARGE_CURRENT_BOUND) *current -= 65536;
  return read ? TRUE : FALSE;
}

int ReadChargingCurrent() {
  int current = 0;
  MeasureChargingCurrent(&current);
  return current;
}
