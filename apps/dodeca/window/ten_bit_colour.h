#pragma once

#include <stdint.h>

// Widen a DAC's 6-bit component for a display of 10 bits a component, as
// widenDacComponent does for 8: the top bits are repeated into the bottom,
// so that 0 stays black and 63 gives 1023.
constexpr uint32_t widenDacComponentToTenBits(uint8_t value)
{
    const uint32_t v = value & 0x3Fu;
    return v << 4 | v >> 2;
}

// Pack a DAC entry as a pixel of three 10-bit channels, red, green and blue
// shifted to the bits that the display's masks give them.
constexpr uint32_t packTenBitColour(const uint8_t entry[3], const uint8_t shifts[3])
{
    return widenDacComponentToTenBits(entry[0]) << shifts[0] |
           widenDacComponentToTenBits(entry[1]) << shifts[1] |
           widenDacComponentToTenBits(entry[2]) << shifts[2];
}
