#pragma once

#include <stdint.h>

// These are the few DOS services (interrupt 21h) that the program and its
// test and benchmark builds use. Handles and counts are DOS's own 16-bit
// values.

constexpr uint16_t standardOutput = 1;

// Function 40h: write `length` bytes. The result is the number of bytes
// written, or -1 when DOS reports an error.
int32_t writeHandle(uint16_t handle, const void* data, uint16_t length);

// Function 3Ch: create or truncate a file by its ASCIIZ name. The result is
// the handle, or -1 on an error.
int32_t createFile(const char* name);

// Function 3Eh: close a handle.
void closeHandle(uint16_t handle);
