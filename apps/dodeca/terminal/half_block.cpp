#include "dodeca/terminal/half_block.h"

#include <cstdio>

namespace {

constexpr char upperHalfBlock[] = "\xE2\x96\x80"; // U+2580
constexpr uint32_t noColour = 0xFFFFFFFFu;

void appendColour(std::string& out, int layer, ColourMode mode, uint32_t colour)
{
    char text[24];
    const int length = mode == ColourMode::direct24
                           ? std::snprintf(text, sizeof text, "\x1B[%d;2;%u;%u;%um", layer,
                                           colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF)
                           : std::snprintf(text, sizeof text, "\x1B[%d;5;%um", layer, colour);
    out.append(text, static_cast<size_t>(length));
}

void appendCursorMove(std::string& out, int row, int column)
{
    char text[24];
    const int length = std::snprintf(text, sizeof text, "\x1B[%d;%dH", row + 1, column + 1);
    out.append(text, static_cast<size_t>(length));
}

} // namespace

TerminalLayout fitTerminalPicture(uint16_t columns, uint16_t rows, CellMode mode)
{
    // With two pixels a cell, a picture r cells tall is 2r pixels tall and
    // 8r/3 wide.
    uint32_t cellRows = rows;
    if (uint32_t{columns} * 3 < cellRows * 8) {
        cellRows = uint32_t{columns} * 3 / 8;
    }
    // The width follows from the rows, so capping them caps both: 120 rows
    // are 320 columns, one a pixel column; whole cells need all 200 rows to
    // show every pixel row.
    const uint32_t maxRows = mode == CellMode::wholeCells ? pictureHeight : uint32_t{pictureWidth} * 3 / 8;
    if (cellRows > maxRows) {
        cellRows = maxRows;
    }
    if (cellRows < 1) {
        cellRows = 1;
    }
    uint32_t width = (cellRows * 16 + 3) / 6;
    if (width > columns) {
        width = columns;
    }
    if (width < 1) {
        width = 1;
    }
    TerminalLayout layout{};
    layout.columns = static_cast<uint16_t>(width);
    layout.rows = static_cast<uint16_t>(cellRows);
    layout.left = static_cast<uint16_t>(columns > width ? (columns - width) / 2 : 0);
    layout.top = static_cast<uint16_t>(rows > cellRows ? (rows - cellRows) / 2 : 0);
    return layout;
}

void sampleCells(const VgaPicture& picture, const uint32_t palette[256], const TerminalLayout& layout,
                 CellMode mode, CellColours* cells)
{
    const uint32_t width = layout.columns;
    const uint32_t rows = layout.rows;
    for (uint32_t row = 0; row < rows; ++row) {
        // Sample at pixel centres, so that the picture's middle stays in the
        // middle: the upper and lower quarters of the cell, or its middle.
        uint32_t upperY = ((4 * row + 1) * pictureHeight) / (4 * rows);
        uint32_t lowerY = ((4 * row + 3) * pictureHeight) / (4 * rows);
        if (mode == CellMode::wholeCells) {
            upperY = ((2 * row + 1) * pictureHeight) / (2 * rows);
            lowerY = upperY;
        }
        for (uint32_t column = 0; column < width; ++column) {
            const uint32_t x = ((2 * column + 1) * pictureWidth) / (2 * width);
            CellColours& cell = cells[row * width + column];
            cell.upper = palette[picture.pixels[upperY * pictureWidth + x]];
            cell.lower = palette[picture.pixels[lowerY * pictureWidth + x]];
        }
    }
}

void appendCellUpdates(const CellColours* cells, const CellColours* previous, const TerminalLayout& layout,
                       TerminalMode mode, std::string& out)
{
    uint32_t foreground = noColour;
    uint32_t background = noColour;
    for (int row = 0; row < layout.rows; ++row) {
        // This is where the cursor stands after the last cell written, if on
        // this row.
        int cursor = -1;
        for (int column = 0; column < layout.columns; ++column) {
            const size_t i = static_cast<size_t>(row) * layout.columns + static_cast<size_t>(column);
            if (previous != nullptr && cells[i] == previous[i]) {
                continue;
            }
            if (cursor != column) {
                appendCursorMove(out, layout.top + row, layout.left + column);
            }
            const bool wholeCell = mode.cells == CellMode::wholeCells;
            if (!wholeCell && cells[i].upper != foreground) {
                foreground = cells[i].upper;
                appendColour(out, 38, mode.colours, foreground);
            }
            if (cells[i].lower != background) {
                background = cells[i].lower;
                appendColour(out, 48, mode.colours, background);
            }
            if (wholeCell) {
                out += ' ';
            } else {
                out += upperHalfBlock;
            }
            cursor = column + 1;
        }
    }
}
