#include "bus/i2c.h"
#include "gauge/gauge.h"

BOOL ReadRomModeStatus(DWORD* answer, BYTE* status) {
  return I2C_Read(GAUGE_ADDR_ROM, ROM_REG_STATUS, 2, answer, status, 0) ? TRUE : FALSE;
}

BOOL GaugeAnswersInRomMode() {
  DWORD answer = 0;
  BYTE status = 0;
  return ReadRomModeStatus(&answer, &status);
}
