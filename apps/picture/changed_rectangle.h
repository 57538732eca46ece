#pragma once

#include <cstdint>

// A rectangle of a picture, in pixels from its top-left corner.
struct PictureRectangle {
    uint32_t left;
    uint32_t top;
    uint32_t width;
    uint32_t height;
};

// The smallest rectangle that holds every pixel in which `now` differs from
// `before`, two pictures of width x height palette indices, row after row.
// Width and height 0 when the two are the same.
PictureRectangle findChangedRectangle(const uint8_t* now, const uint8_t* before, uint32_t width,
                                      uint32_t height);
