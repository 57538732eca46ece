#pragma once

#include <stdint.h>
#include <string>

#include "host/emulated_vga.h"

// The picture on a terminal of 24-bit colour: each character cell shows two
// pixels, one above the other, as an upper half block in the upper pixel's
// colour on the lower pixel's. Cells are about twice as tall as wide, so
// these pixels are square, and the picture keeps the monitor's 4:3 shape.

struct TerminalLayout {
    uint16_t left; // cells from the left edge
    uint16_t top;  // cells from the top
    uint16_t columns;
    uint16_t rows; // of cells; the picture is twice as many pixels tall
    bool operator==(const TerminalLayout&) const = default;
};

// The largest 4:3 picture that fits a terminal of `columns` by `rows`
// cells, centred.
TerminalLayout fitTerminalPicture(uint16_t columns, uint16_t rows);

struct CellColours {
    uint32_t upper; // 0xRRGGBB
    uint32_t lower;
    bool operator==(const CellColours&) const = default;
};

// The cells of `layout` (columns × rows of them, row after row), each pixel
// the nearest of the picture's, in the DAC's colours.
void sampleCells(const VgaPicture& picture, const TerminalLayout& layout, CellColours* cells);

// Append what redraws `cells` on the terminal: every cell when `previous`
// is null, else only the cells that differ from it. Colours are set only
// when they change, and the cursor is moved only over skipped cells.
void appendCellUpdates(const CellColours* cells, const CellColours* previous, const TerminalLayout& layout,
                       std::string& out);
