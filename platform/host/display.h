#pragma once

#include <stdint.h>

// Read input status 1 (0x3DA): bit 3 is set during the vertical retrace.
uint8_t readInputStatus1();
