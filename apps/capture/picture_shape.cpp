#include "capture/picture_shape.h"

#include <cstring>

#include "host/emulated_vga.h"

namespace {

constexpr uint32_t aspectHeight = pictureWidth * 3 / 4;

} // namespace

PictureShape pictureShape(bool aspect)
{
    return {pictureWidth, aspect ? aspectHeight : pictureHeight};
}

uint32_t aspectSourceRow(uint32_t row)
{
    // This is floor((row + 1/2) * 200 / 240), in integers.
    return (2 * row + 1) * pictureHeight / (2 * aspectHeight);
}

void shapePicture(const uint8_t* pixels, bool aspect, uint8_t* out)
{
    if (!aspect) {
        std::memcpy(out, pixels, picturePixels);
        return;
    }
    // Columns keep their width, so stretching only repeats rows.
    for (uint32_t row = 0; row < aspectHeight; ++row) {
        std::memcpy(out + row * pictureWidth, pixels + aspectSourceRow(row) * pictureWidth, pictureWidth);
    }
}
