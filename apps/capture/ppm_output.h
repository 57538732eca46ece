#pragma once

#include <cstdint>
#include <vector>

#include "capture/output_file.h"
#include "capture/palette_rgb.h"

// A PPM stream is binary PPM images (P6) one after another, as an image
// pipe (ffmpeg's image2pipe, mpv) reads them: each picture is a header and
// then its pixels in true colour, so that a palette that changes shows.
struct PpmStream {
    OutputFile* file = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb; // one image's pixels, reused for every picture
};

void startPpmStream(PpmStream& stream, OutputFile& file, uint32_t width, uint32_t height);

// Append `pixels` (width x height palette indices, row after row) as one
// image in `palette`'s colours; a failed write shows when the output is put
// in place.
void addPpmImage(PpmStream& stream, const uint8_t* pixels, const PaletteRgb& palette);
