#pragma once

#include <stdint.h>

// Input status 1 (0x3DA): bit 3 during the vertical retrace.
uint8_t readInputStatus1();
