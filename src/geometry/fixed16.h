#pragma once

// GCC's own <stdint.h> is freestanding; <cstdint> would pull in the host C
// library's configuration, which the 16-bit DOS build does not have.
#include <stdint.h>

// Fixed16 is signed 16.16 fixed point: 65536 is 1.0.
using Fixed16 = int32_t;

constexpr Fixed16 fixedOne = 65536;
