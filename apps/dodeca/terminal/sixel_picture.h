#pragma once

#include <stdint.h>
#include <string>

#include "host/emulated_vga.h"

// DEC sixel graphics draw six pixel rows at a time, a band: each character
// from `?` up sets the pixels of its six bits in one column, in the colour
// register chosen last. The picture is sent band after band, each band one
// pass a colour that it has, run-length coded.

// Give a 6-bit DAC component as the per cent a sixel colour register
// takes, rounded to the nearest: the terminals tried show c in 8 bits for
// which round(c * 63 / 255) is the DAC's value again.
uint8_t computeSixelPercent(uint8_t dacComponent);

// Append the picture as one sixel image, each of its pixels `scale` by
// `scale`, after `offsetX` columns and `offsetY` rows left as they are (the
// image starts at the cursor's cell; these centre it to the pixel). The 256
// colour registers are set to the DAC's entries first.
void appendSixelPicture(const VgaPicture& picture, uint32_t scale, uint32_t offsetX, uint32_t offsetY,
                        std::string& out);
