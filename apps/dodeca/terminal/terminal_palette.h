#pragma once

#include <stdint.h>

#include "dodeca/terminal/terminal_mode.h"

// These turn the DAC's colours into those the terminal is sent.

// Find the colour of xterm's 256-colour palette nearest to `rgb` (0xRRGGBB),
// among those it defines by formula: the 6×6×6 cube (indices 16 to 231,
// each component at 0, 95, 135, 175, 215 or 255) and the grey ramp (232 to
// 255: 8, 18, ..., 238). The first sixteen are left out because each
// terminal has its own for them. Nearest is the least squared Euclidean
// distance in RGB, the components unweighted: the plainest measure, and one
// that can be worked by hand (the darkest blues come out as the darkest
// greys, which are nearer to them than black is). Of two at the same
// distance, the lower index wins.
uint8_t findNearestXtermColour(uint32_t rgb);

// A TerminalPalette holds each of the 256 palette indices as one terminal
// colour: 0xRRGGBB in 24-bit colour, else the index of
// findNearestXtermColour. An entry is matched again only when the DAC's
// entry changed, so the search is not made for every pixel, nor for every
// picture.
struct TerminalPalette {
    ColourMode mode = ColourMode::palette256;
    bool matched = false; // whether `colours` hold a DAC's colours yet
    uint8_t dac[256][3] = {};
    uint32_t colours[256] = {};
};

void updateTerminalPalette(TerminalPalette& palette, const uint8_t dac[256][3]);
