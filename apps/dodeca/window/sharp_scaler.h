#pragma once

#include <stdint.h>
#include <vector>

#include "dodeca/window/view_layout.h"
#include "host/emulated_vga.h"

// The picture scaled as layOutView says, drawn by the CPU into 32-bit
// pixels of 8-bit channels (in any order). Only the part of the picture that
// changed since the last drawing is redrawn: from one frame to the next the
// background stands still and only the solid moves.
struct SharpScaler {
    int32_t drawableWidth;
    int32_t drawableHeight;
    ViewLayout layout;
    std::vector<ScaleTap> columns;
    std::vector<ScaleTap> rows;
    // Source rows widened to the shown width, the last two used.
    std::vector<uint32_t> widenedRows[2];
    int32_t widenedRow[2];
    bool hasDrawn;
    uint8_t drawnPixels[picturePixels];
    uint8_t drawnDac[256][3];
};

struct PixelRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

void configureSharpScaler(SharpScaler& scaler, int32_t drawableWidth, int32_t drawableHeight);

// Draw `picture` into `target` (its rows `pitch` pixels apart), with
// `palette` giving each index's pixel value: everything when `redrawAll`
// (the letterbox bars included), else only what differs from the last
// drawing. The result covers what was written (width 0 when nothing).
PixelRect drawSharpPicture(SharpScaler& scaler, const VgaPicture& picture, const uint32_t palette[256],
                           uint32_t* target, int32_t pitch, bool redrawAll);

// Channel-wise blend of two pixels of four 8-bit channels: `weight` 256ths
// of `b`.
constexpr uint32_t blendPixels(uint32_t a, uint32_t b, uint32_t weight)
{
    const uint32_t keep = 256 - weight;
    const uint32_t evenChannels = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8;
    const uint32_t oddChannels = ((a >> 8 & 0x00FF00FFu) * keep + (b >> 8 & 0x00FF00FFu) * weight) >> 8;
    return (evenChannels & 0x00FF00FFu) | (oddChannels & 0x00FF00FFu) << 8;
}
