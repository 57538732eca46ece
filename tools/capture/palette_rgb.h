#pragma once

#include <cstdint>

// A DAC component (0 to 63) as an 8-bit one (0 to 255): the six bits shifted
// up, with their top two repeated below so that 63 gives 255 and 0 gives 0.
constexpr uint8_t widenDacComponent(uint8_t value)
{
    return static_cast<uint8_t>((value << 2) | (value >> 4));
}

struct PaletteRgb {
    uint8_t entries[256][3];
};

PaletteRgb widenDac(const uint8_t (&dac)[256][3]);
