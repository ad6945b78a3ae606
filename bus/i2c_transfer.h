#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// The record handed to the I2C driver "O2C1:" for every transfer: the 32-bit driver's fixed
// little-endian layout.
struct I2cTransfer {
  BYTE I2CSlaveAddr;
  BYTE fill0[3];
  std::int32_t byteCount;
  BYTE data[32];
  WORD reserved;
  BYTE reg;
  BYTE fill1;
  std::int32_t value;
  // The caller's source bytes of a block write. Only 32 bits wide: on a wider host it holds the
  // address's low half and the driver takes the bytes from `data`, where they travel as well.
  std::uint32_t sourceAddress;
};

static_assert(sizeof(I2cTransfer) == 52);
static_assert(alignof(I2cTransfer) == 4);
static_assert(offsetof(I2cTransfer, I2CSlaveAddr) == 0);
static_assert(offsetof(I2cTransfer, byteCount) == 4);
static_assert(offsetof(I2cTransfer, data) == 8);
static_assert(offsetof(I2cTransfer, reserved) == 40);
static_assert(offsetof(I2cTransfer, reg) == 42);
static_assert(offsetof(I2cTransfer, value) == 44);
static_assert(offsetof(I2cTransfer, sourceAddress) == 48);

constexpr DWORD FILE_DEVICE_I2C = 0x0101;
constexpr DWORD IOCTL_I2C_Read = CTL_CODE(FILE_DEVICE_I2C, 4001, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_I2C_WriteValue = CTL_CODE(FILE_DEVICE_I2C, 4002, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_I2C_Write = CTL_CODE(FILE_DEVICE_I2C, 4003, METHOD_BUFFERED, FILE_ANY_ACCESS);
static_assert(IOCTL_I2C_Read == 0x01013E84);
static_assert(IOCTL_I2C_WriteValue == 0x01013E88);
static_assert(IOCTL_I2C_Write == 0x01013E8C);

// The write requests declare 4 bytes: the driver takes the whole record by its address.
constexpr DWORD I2C_READ_INPUT_LENGTH = sizeof(I2cTransfer);
constexpr DWORD I2C_WRITE_INPUT_LENGTH = 4;

constexpr LPCWSTR I2C_DEVICE_NAME = u"O2C1:";
