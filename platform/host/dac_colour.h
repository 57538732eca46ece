#pragma once

#include <stdint.h>

// Widen a DAC's 6-bit component for a display of 8 bits a component: the top
// bits are repeated into the bottom, so that 0 stays black and 63 gives 255.
constexpr uint8_t widenDacComponent(uint8_t value)
{
    const uint8_t v = value & 0x3F;
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// Pack a DAC entry as 0xRRGGBB.
constexpr uint32_t dacEntryColour(const uint8_t entry[3])
{
    return uint32_t{widenDacComponent(entry[0])} << 16 | uint32_t{widenDacComponent(entry[1])} << 8 |
           widenDacComponent(entry[2]);
}
