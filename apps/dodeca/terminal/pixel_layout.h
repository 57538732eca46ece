#pragma once

#include <stdint.h>

// Where a picture of real pixels goes on a terminal that shows them: each
// pixel of the VGA picture an s by s block of screen pixels, s whole, so
// that every pixel is as big as every other. The terminal's pixels are
// square, so the picture is 320 by 200 of them at s = 1 (as the GIF without
// --aspect is), not the monitor's 4:3.

// The largest scale: a picture of 5120 by 3200 pixels, more than any screen
// shows, so that what a picture costs stays bounded when the tty says it is
// of any size.
constexpr uint32_t maxPixelScale = 16;

struct PixelLayout {
    uint16_t scale;
    uint16_t column; // the cell at the picture's top left corner, from 0
    uint16_t row;
    uint16_t offsetX; // the picture's corner in pixels from that cell's
    uint16_t offsetY;
    bool operator==(const PixelLayout&) const = default;
};

// Fit the picture into the text area of `areaWidth` by `areaHeight` pixels
// from the top left corner of a screen of `cellWidth` by `cellHeight` pixel
// cells: at the largest whole scale (at least 1, at most maxPixelScale) at
// which it fits both in that area and in `boundWidth` by `boundHeight`
// pixels, centred in the area; the half pixel of an odd margin goes right
// and down. The bound is the largest picture the terminal takes, which may
// be smaller than its text area: it limits the scale, not where the picture
// goes. A picture larger than the area starts at its corner.
PixelLayout fitPixelPicture(uint32_t boundWidth, uint32_t boundHeight, uint32_t areaWidth,
                            uint32_t areaHeight, uint32_t cellWidth, uint32_t cellHeight);

// A terminal's text area: its cells, and their size in pixels.
struct TextArea {
    uint16_t columns;
    uint16_t rows;
    uint16_t cellWidth;
    uint16_t cellHeight;
};

// The pixels of the text area that a picture may take: the area it is
// centred in, and the largest picture the terminal takes there, which
// bounds its scale (fitPixelPicture).
struct PixelRoom {
    uint32_t areaWidth;
    uint32_t areaHeight;
    uint32_t boundWidth;
    uint32_t boundHeight;
    bool operator==(const PixelRoom&) const = default;
};

// The room of kitty's pictures: all of the text area.
PixelRoom findTextAreaRoom(const TextArea& area);

// The room of a sixel picture: the text area less its last row (a picture
// that reaches it scrolls the screen, taking the picture up a row), within
// the largest sixel picture that the terminal said it takes (`largestWidth`
// by `largestHeight`; 0 when it did not say).
PixelRoom findSixelRoom(const TextArea& area, uint16_t largestWidth, uint16_t largestHeight);
