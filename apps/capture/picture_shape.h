#pragma once

#include <cstdint>

// A picture is written in one of two shapes: as the adapter scanned it out
// (320x200, pixels 1.2 times as tall as wide on a 4:3 monitor), or stretched
// to the monitor's shape (320x240, square pixels), as a person saw it.
struct PictureShape {
    uint32_t width;
    uint32_t height;
};

PictureShape pictureShape(bool aspect);

// Return the source row that output row `row` shows when stretched: the
// nearest one to the output row's centre.
uint32_t aspectSourceRow(uint32_t row);

// Copy the 320x200 `pixels` into `out` in the chosen shape (nearest
// neighbour); `out` holds width x height bytes.
void shapePicture(const uint8_t* pixels, bool aspect, uint8_t* out);
