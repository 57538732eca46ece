#include "dodeca/window/view_layout.h"

#include "host/emulated_vga.h"

namespace {

uint16_t wholeScaleCovering(int32_t shown, uint16_t source)
{
    const int32_t scale = (shown + source - 1) / source;
    return static_cast<uint16_t>(scale < 1 ? 1 : scale);
}

} // namespace

ViewLayout layOutView(int32_t drawableWidth, int32_t drawableHeight)
{
    ViewLayout layout{};
    const int64_t w = drawableWidth < 1 ? 1 : drawableWidth;
    const int64_t h = drawableHeight < 1 ? 1 : drawableHeight;
    // A drawable wider than 4:3 takes the full height, with bars left and
    // right; any other takes the full width, with bars above and below. Both
    // are rounded to the nearest pixel.
    if (w * 3 > h * 4) {
        layout.height = static_cast<int32_t>(h);
        layout.width = static_cast<int32_t>((h * 4 * 2 + 3) / 6);
    } else {
        layout.width = static_cast<int32_t>(w);
        layout.height = static_cast<int32_t>((w * 3 * 2 + 4) / 8);
    }
    if (layout.width < 1) {
        layout.width = 1;
    }
    if (layout.height < 1) {
        layout.height = 1;
    }
    layout.x = static_cast<int32_t>((w - layout.width) / 2);
    layout.y = static_cast<int32_t>((h - layout.height) / 2);
    layout.scaleX = wholeScaleCovering(layout.width, pictureWidth);
    layout.scaleY = wholeScaleCovering(layout.height, pictureHeight);
    return layout;
}

WindowPlacement placeWindow(int32_t areaX, int32_t areaY, int32_t areaWidth, int32_t areaHeight)
{
    WindowPlacement placement{};
    placement.width = defaultWindowWidth;
    placement.height = defaultWindowHeight;
    if (areaWidth < placement.width || areaHeight < placement.height) {
        // The size goes in whole steps of 4 by 3, so that the shape is exact
        // and the window never grows past the area by rounding.
        int32_t step = areaWidth / 4 < areaHeight / 3 ? areaWidth / 4 : areaHeight / 3;
        if (step < 1) {
            step = 1;
        }
        placement.width = step * 4;
        placement.height = step * 3;
    }
    placement.x = areaX + (areaWidth - placement.width) / 2;
    placement.y = areaY + (areaHeight - placement.height) / 2;
    return placement;
}

void computeScaleTaps(uint16_t sourceLength, uint16_t scale, int32_t shownLength, ScaleTap* taps)
{
    const int64_t scaled = int64_t{sourceLength} * scale;
    const int64_t last = scaled - 1;
    for (int32_t i = 0; i < shownLength; ++i) {
        // The linear step samples at the centre of shown pixel i in the
        // scaled picture's coordinates, in 256ths, less half a pixel.
        int64_t position = ((2 * int64_t{i} + 1) * scaled * 256) / (2 * int64_t{shownLength}) - 128;
        if (position < 0) {
            position = 0;
        }
        const int64_t left = position >> 8;
        const int64_t right = left + 1;
        ScaleTap& tap = taps[i];
        tap.first = static_cast<uint16_t>((left > last ? last : left) / scale);
        tap.second = static_cast<uint16_t>((right > last ? last : right) / scale);
        tap.weight = static_cast<uint16_t>(position & 255);
        if (tap.first == tap.second || tap.weight == 0) {
            tap.second = tap.first;
            tap.weight = 0;
        }
    }
}
