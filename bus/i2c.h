#pragma once

#include "platform/platform.h"

// Each transfer opens the I2C driver, issues one request, closes it again; 1 on success, 0 on
// failure. A failed read leaves `value` and `firstByte` as they were.

// Reads `count` bytes of register `reg` and assembles the first two: low byte first when
// `byteOrder` is 1, high byte first otherwise.
int I2C_Read(BYTE slave, BYTE reg, int count, DWORD* value, BYTE* firstByte, BYTE byteOrder);

// Sends the `count` (1 or 2) low-order bytes of `value` to register `reg`. `traceData` is false
// only for the words of the full-access key, which must never reach the console.
int I2C_Write(BYTE slave, BYTE reg, int value, int count, bool traceData = true);

// Sends the 32 bytes of `source` starting at register `reg`.
int I2C_WriteBlock(BYTE slave, BYTE reg, const BYTE* source, int count);

// Whether the I2C driver opens at all, said by no box: a pulled adapter leaves none to open.
bool I2C_DriverOpens();
