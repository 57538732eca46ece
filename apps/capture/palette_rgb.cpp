/*
 * Widens a whole 256-entry DAC table one component at a time and returns the palette by value.
 */
#include "capture/palette_rgb.h"

PaletteRgb widenDac(const uint8_t (&dac)[256][3])
{
    PaletteRgb palette;
    for (int entry = 0; entry < 256; ++entry) {
        for (int component = 0; component < 3; ++component) {
            palette.entries[entry][component] = widenDacComponent(dac[entry][component]);
        }
    }
    return palette;
}
