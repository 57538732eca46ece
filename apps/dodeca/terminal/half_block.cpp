#include "dodeca/terminal/half_block.h"

#include <cstdio>

#include "host/dac_colour.h"

namespace {

constexpr char upperHalfBlock[] = "\xE2\x96\x80"; // U+2580
constexpr uint32_t noColour = 0xFFFFFFFFu;

void appendColour(std::string& out, int layer, uint32_t colour)
{
    char text[24];
    const int length = std::snprintf(text, sizeof text, "\x1B[%d;2;%u;%u;%um", layer, colour >> 16 & 0xFF,
                                     colour >> 8 & 0xFF, colour & 0xFF);
    out.append(text, static_cast<size_t>(length));
}

void appendCursorMove(std::string& out, int row, int column)
{
    char text[24];
    const int length = std::snprintf(text, sizeof text, "\x1B[%d;%dH", row + 1, column + 1);
    out.append(text, static_cast<size_t>(length));
}

} // namespace

TerminalLayout fitTerminalPicture(uint16_t columns, uint16_t rows)
{
    // Two pixels a cell: a picture r cells tall is 2r pixels tall and
    // 8r/3 wide.
    uint32_t cellRows = rows;
    if (uint32_t{columns} * 3 < cellRows * 8) {
        cellRows = uint32_t{columns} * 3 / 8;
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

void sampleCells(const VgaPicture& picture, const TerminalLayout& layout, CellColours* cells)
{
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i] = dacEntryColour(picture.dac[i]);
    }
    const uint32_t width = layout.columns;
    const uint32_t height = uint32_t{layout.rows} * 2;
    for (uint32_t row = 0; row < layout.rows; ++row) {
        // Pixel centres, so that the picture's middle stays in the middle.
        const uint32_t upperY = ((4 * row + 1) * pictureHeight) / (2 * height);
        const uint32_t lowerY = ((4 * row + 3) * pictureHeight) / (2 * height);
        for (uint32_t column = 0; column < width; ++column) {
            const uint32_t x = ((2 * column + 1) * pictureWidth) / (2 * width);
            CellColours& cell = cells[row * width + column];
            cell.upper = palette[picture.pixels[upperY * pictureWidth + x]];
            cell.lower = palette[picture.pixels[lowerY * pictureWidth + x]];
        }
    }
}

void appendCellUpdates(const CellColours* cells, const CellColours* previous, const TerminalLayout& layout,
                       std::string& out)
{
    uint32_t foreground = noColour;
    uint32_t background = noColour;
    for (int row = 0; row < layout.rows; ++row) {
        // Where the cursor stands after the last cell written, if on this row.
        int cursor = -1;
        for (int column = 0; column < layout.columns; ++column) {
            const size_t i = static_cast<size_t>(row) * layout.columns + static_cast<size_t>(column);
            if (previous != nullptr && cells[i] == previous[i]) {
                continue;
            }
            if (cursor != column) {
                appendCursorMove(out, layout.top + row, layout.left + column);
            }
            if (cells[i].upper != foreground) {
                foreground = cells[i].upper;
                appendColour(out, 38, foreground);
            }
            if (cells[i].lower != background) {
                background = cells[i].lower;
                appendColour(out, 48, background);
            }
            out += upperHalfBlock;
            cursor = column + 1;
        }
    }
}
