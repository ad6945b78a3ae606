/*
 * Reads the average current as two bytes over I2C and signs it: raw 65036 becomes -500 mA.
 */
#include "bus/i2c.h"
#include "gauge/gauge.h"

BOOL MeasureChargingCurrent(int* current) {
  DWORD value = 0;
  BYTE firstByte = 0;
  const int read = I2C_Read(GAUGE_ADDR_NORMAL, GAUGE_REG_AVERAGE_CURRENT, 2, &value, &firstByte, 1);
  *current = ChargingCurrentOf(value);
  return read ? TRUE : FALSE;
}

int ReadChargingCurrent() {
  int current = 0;
  MeasureChargingCurrent(&current);
  return current;
}
