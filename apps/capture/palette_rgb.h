/*
 * Holds 256 colours as red, green, blue for the PNG palette.
 */
#pragma once

#include <cstdint>

#include "host/dac_colour.h"

struct PaletteRgb {
    uint8_t entries[256][3];
};

PaletteRgb widenDac(const uint8_t (&dac)[256][3]);
