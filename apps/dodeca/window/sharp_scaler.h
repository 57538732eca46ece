#pragma once

#include <stdint.h>
#include <vector>

#include "dodeca/window/view_layout.h"
#include "host/emulated_vga.h"

// How the channels of a 32-bit pixel lie: four of 8 bits, or three of 10
// bits at bits 0, 10 and 20 with the top two bits spare (as a display 30
// bits deep has them); either in any order.
enum class PixelChannels : uint8_t { eightBits, tenBits };

// The picture scaled as layOutView says, drawn by the CPU into 32-bit
// pixels of PixelChannels. Only the part of the picture that changed since
// the last drawing is redrawn: from one frame to the next the background
// stands still and only the solid moves.
struct SharpScaler {
    int32_t drawableWidth;
    int32_t drawableHeight;
    PixelChannels channels;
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

void configureSharpScaler(SharpScaler& scaler, int32_t drawableWidth, int32_t drawableHeight,
                          PixelChannels channels);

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

// The same for pixels of three 10-bit channels at bits 0, 10 and 20, each
// rounded down as blendPixels rounds its 8 bits; the spare bits come out 0.
constexpr uint32_t blendTenBitPixels(uint32_t a, uint32_t b, uint32_t weight)
{
    const uint32_t keep = 256 - weight;
    // The outer two channels lie 20 bits apart, more than the 18 bits of a
    // channel times a weight, so that they are mixed at once; the upper one's
    // product reaches past bit 31.
    constexpr uint32_t outerMask = 0x3FF003FFu;
    const uint64_t outer = (uint64_t{a & outerMask} * keep + uint64_t{b & outerMask} * weight) >> 8;
    const uint32_t middle = ((a >> 10 & 0x3FFu) * keep + (b >> 10 & 0x3FFu) * weight) >> 8;
    return (static_cast<uint32_t>(outer) & outerMask) | middle << 10;
}
