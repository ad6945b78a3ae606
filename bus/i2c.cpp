#include "bus/i2c.h"

#include "bus/i2c_transfer.h"

namespace {

constexpr DWORD WRITE_SETTLE_MS = 150;
constexpr DWORD FAILED_REQUEST_PAUSE_MS = 1000;

// A failed open shows the caller's text and still returns the invalid handle; callers take their
// result from the request alone.
HANDLE OpenI2cDriver(LPCWSTR openFailureText) {
  HANDLE device = CreateFileW(I2C_DEVICE_NAME, 0, 0, nullptr, 0, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) MessageBoxW(nullptr, openFailureText, u"ERROR", MB_OK);
  return device;
}

void TraceTarget(BYTE slave, BYTE reg) {
  ConsoleTrace(" Dll write   reg= %x   ", static_cast<unsigned>(reg));
  ConsoleTrace(" Dll write   I2CSlaveAddr= %x   \r\n", static_cast<unsigned>(slave));
}

}  // namespace

bool I2C_DriverOpens() {
  HANDLE device = CreateFileW(I2C_DEVICE_NAME, 0, 0, nullptr, 0, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return false;
  CloseHandle(device);
  return true;
}

int I2C_Read(BYTE slave, BYTE reg, int count, DWORD* value, BYTE* firstByte, BYTE byteOrder) {
  I2cTransfer transfer{};
  transfer.I2CSlaveAddr = slave;
  transfer.byteCount = count;
  transfer.reg = reg;
  transfer.data[0] = 0;
  transfer.reserved = 0;
  transfer.value = 0;

  HANDLE device = OpenI2cDriver(u" I2C_Read Open Handle Fail   ");
  int result = 0;
  // No output buffer is passed: the driver puts the bytes it read into the same transfer record.
  if (DeviceIoControl(device, IOCTL_I2C_Read, &transfer, I2C_READ_INPUT_LENGTH, nullptr, 0, nullptr,
                      nullptr)) {
    // Bytes 0x34, 0x12 give 0x1234 with byteOrder 1 and 0x3412 otherwise.
    const DWORD first = transfer.data[0];
    const DWORD second = transfer.data[1];
    *value = (byteOrder == 1 ? (second << 8) | first : (first << 8) | second) & 0xFFFFu;
    *firstByte = transfer.data[0];
    result = 1;
  } else {
    Sleep(FAILED_REQUEST_PAUSE_MS);
  }
  CloseHandle(device);
  return result;
}

int I2C_Write(BYTE slave, BYTE reg, int value, int count, bool traceData) {
  I2cTransfer transfer{};
  transfer.I2CSlaveAddr = slave;
  transfer.byteCount = count;
  transfer.reg = reg;
  transfer.value = value;
  transfer.data[0] = 0;
  transfer.reserved = 0;

  // Only the value is withheld when traceData is false; register and address are still traced.
  if (traceData) ConsoleTrace(" Dll write   data= %x   ", static_cast<unsigned>(value));
  TraceTarget(slave, reg);
  Sleep(WRITE_SETTLE_MS);

  HANDLE device = OpenI2cDriver(u" I2C_Write Open Handle Fail   ");
  int result = 0;
  if (DeviceIoControl(device, IOCTL_I2C_WriteValue, &transfer, I2C_WRITE_INPUT_LENGTH, nullptr, 0, nullptr,
                      nullptr)) {
    result = 1;
  } else {
    // Comes on top of the settle time, so a failed write takes at least 1150 ms.
    Sleep(FAILED_REQUEST_PAUSE_MS);
  }
  CloseHandle(device);
  return result;
}

int I2C_WriteBlock(BYTE slave, BYTE reg, const BYTE* source, int count) {
  I2cTransfer transfer{};
  transfer.reserved = 0;
  transfer.data[0] = 0;
  transfer.I2CSlaveAddr = slave;
  transfer.byteCount = count;
  transfer.reg = reg;
  // Keeps the low 32 bits of the pointer; the bytes themselves travel in data.
  transfer.sourceAddress = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(source));

  // Copies 32 bytes whatever count says, so source must hold that many.
  for (int i = 0; i < 32; ++i) {
    ConsoleTrace(" Dll write   data= %x   ", static_cast<unsigned>(source[i]));
    transfer.data[i] = source[i];
  }
  TraceTarget(slave, reg);
  Sleep(WRITE_SETTLE_MS);

  HANDLE device = OpenI2cDriver(u" I2C_Write Open Handle Fail   ");
  int result = 0;
  if (DeviceIoControl(device, IOCTL_I2C_Write, &transfer, I2C_WRITE_INPUT_LENGTH, nullptr, 0, nullptr,
                      nullptr)) {
    result = 1;
  } else {
    // A failed block write shows a box where the other two transfers pause.
    MessageBoxW(nullptr, u" IOCTL_I2C_Write Fail   ", u"ERROR", MB_OK);
  }
  CloseHandle(device);
  return result;
}
