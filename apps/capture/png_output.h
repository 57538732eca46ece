#pragma once

#include <cstdint>
#include <string>

#include "capture/output_file.h"
#include "capture/palette_rgb.h"

// Write `pixels` (width x height palette indices, row after row) to `file`
// as an 8-bit indexed PNG with `palette`. The result is false, with `error`
// set, when libpng gives up; a failed write shows when the output is put
// in place.
bool writeIndexedPng(OutputFile& file, const uint8_t* pixels, uint32_t width, uint32_t height,
                     const PaletteRgb& palette, std::string& error);
