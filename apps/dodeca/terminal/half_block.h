#pragma once

#include <stdint.h>
#include <string>

#include "dodeca/terminal/terminal_mode.h"
#include "host/emulated_vga.h"

// These functions draw the picture on a terminal. With half blocks each
// character cell shows two pixels, one above the other, as an upper half
// block in the upper pixel's colour on the lower pixel's. Cells are about
// twice as tall as wide, so these pixels are square, and the picture keeps
// the monitor's 4:3 shape. With whole cells (where the half block cannot be
// had) each cell is one pixel, a space on its colour: such a pixel is twice
// as tall as wide, so the picture takes the same cells as with half blocks
// and keeps its shape, showing half as many of the picture's rows, each
// cell row the one at its middle.

struct TerminalLayout {
    uint16_t left; // cells from the left edge
    uint16_t top;  // cells from the top
    uint16_t columns;
    uint16_t rows; // of cells; with half blocks the picture is twice as many pixels tall
    bool operator==(const TerminalLayout&) const = default;
};

// Fit the largest 4:3 picture into a terminal of `columns` by `rows` cells,
// centred; the layout is the same for both kinds of cell, up to the size at
// which every pixel of the picture has a cell of its own in both directions.
// Beyond that a bigger picture would show nothing more, and it would cost
// memory and output that grow with the terminal: with half blocks the
// picture is at most 320 by 120 cells (320 columns show every pixel column;
// 100 rows would show every pixel row, but the 4:3 shape then takes 120),
// with whole cells, one pixel row a cell, at most 533 by 200.
TerminalLayout fitTerminalPicture(uint16_t columns, uint16_t rows, CellMode mode);

// A cell holds two terminal colours, as TerminalPalette has them. A whole
// cell has its one pixel's colour in both.
struct CellColours {
    uint32_t upper;
    uint32_t lower;
    bool operator==(const CellColours&) const = default;
};

// Sample the cells of `layout` (columns × rows of them, row after row), each
// pixel the nearest of the picture's, in `palette`'s colour for its index.
void sampleCells(const VgaPicture& picture, const uint32_t palette[256], const TerminalLayout& layout,
                 CellMode mode, CellColours* cells);

// Append what redraws `cells` on the terminal: every cell when `previous`
// is null, else only the cells that differ from it. Colours are set only
// when they change, and the cursor is moved only over skipped cells.
// Whole cells set only the background.
void appendCellUpdates(const CellColours* cells, const CellColours* previous, const TerminalLayout& layout,
                       TerminalMode mode, std::string& out);
