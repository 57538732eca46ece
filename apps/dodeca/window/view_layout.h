#pragma once

#include <stdint.h>

// A ViewLayout says where and how the 320x200 picture goes in a window of a
// given size: at the 4:3 shape of a VGA monitor (a pixel 1.2 times as tall
// as wide), centred, the rest black. It is scaled up by whole numbers with
// nearest-neighbour, to at least the shown size, then once smoothly to that
// size, unless the whole-number scale is already exact.
struct ViewLayout {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint16_t scaleX; // whole-number, nearest-neighbour factors
    uint16_t scaleY;
};

ViewLayout layOutView(int32_t drawableWidth, int32_t drawableHeight);

// The window opens at this size when the screen has room for it: four times
// the picture's width, at 4:3.
constexpr int32_t defaultWindowWidth = 1280;
constexpr int32_t defaultWindowHeight = 960;

struct WindowPlacement {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Place the window in a display's usable area (the screen less its panels
// and docks): at the default size where that fits, else at the largest 4:3
// size that does, so that no part of the picture is off the screen;
// centred in the area either way.
WindowPlacement placeWindow(int32_t areaX, int32_t areaY, int32_t areaWidth, int32_t areaHeight);

inline bool needsSmoothStep(const ViewLayout& layout)
{
    return layout.width != int32_t{layout.scaleX} * 320 || layout.height != int32_t{layout.scaleY} * 200;
}

// A ScaleTap is one shown pixel along an axis, as the two source pixels it
// blends: the second weighs `weight` 256ths (0 when the pixel is one source
// pixel).
struct ScaleTap {
    uint16_t first;
    uint16_t second;
    uint16_t weight;
};

// Compute the taps of every shown pixel along an axis of `sourceLength`
// pixels, scaled by `scale` with nearest-neighbour and then linearly to
// `shownLength` (sampling at pixel centres, clamped at the edges), into
// `taps[0 .. shownLength)`.
void computeScaleTaps(uint16_t sourceLength, uint16_t scale, int32_t shownLength, ScaleTap* taps);
