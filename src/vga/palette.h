#pragma once

#include <stdint.h>

// A colour index is ramp * 64 + level; level 0 is black, 63 full.
constexpr uint8_t rampBlue = 0;
constexpr uint8_t rampGreen = 1;
constexpr uint8_t rampRed = 2;
constexpr uint8_t rampYellow = 3;

// Set one DAC entry; the components are 0 to 63.
void setDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Load the four ramps: blue (0, 0, i), green (0, i, 0), red (i, 0, 0) and
// yellow (i, i, 0) for level i.
void loadPalette();
