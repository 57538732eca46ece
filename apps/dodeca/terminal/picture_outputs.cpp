#include "dodeca/terminal/picture_outputs.h"

#include <cstdio>

#include "dodeca/terminal/sixel_picture.h"
#include "host/dac_colour.h"

namespace {

constexpr char clearScreen[] = "\x1B[0m\x1B[2J";

bool composeCells(const PictureSource& source, TerminalScreen& screen, std::string& text)
{
    CellScreen& c = screen.cells;
    const TerminalLayout layout = fitTerminalPicture(source.size.columns, source.size.rows, c.mode.cells);
    if (!screen.hasShown || !(layout == c.layout)) {
        // After a new size, or a screen set up again after a stop, the old
        // picture goes, all of it.
        c.layout = layout;
        screen.hasShown = false;
        text += clearScreen;
    }
    c.cells.resize(size_t{layout.columns} * layout.rows);
    updateTerminalPalette(c.palette, source.picture.dac);
    sampleCells(source.picture, c.palette.colours, layout, c.mode.cells, c.cells.data());
    appendCellUpdates(c.cells.data(), screen.hasShown ? c.shown.data() : nullptr, layout, c.mode, text);
    return true;
}

void finishCells(TerminalScreen& screen)
{
    screen.cells.shown.swap(screen.cells.cells);
}

// Take the tty's size for this picture; the result is whether it changed.
bool takeTtySize(PixelScreen& p, const TerminalSize& size)
{
    const bool resized = size.columns != p.size.columns || size.rows != p.size.rows ||
                         size.pixelWidth != p.size.pixelWidth || size.pixelHeight != p.size.pixelHeight;
    p.size = size;
    if (size.pixelWidth >= size.columns && size.pixelHeight >= size.rows) {
        p.cellWidth = static_cast<uint16_t>(size.pixelWidth / size.columns);
        p.cellHeight = static_cast<uint16_t>(size.pixelHeight / size.rows);
    }
    return resized;
}

struct PixelPlace {
    PixelLayout layout;
    bool clears;
};

// Place the picture in `room`. A smaller picture, or one elsewhere, would
// leave the old one's edges: the screen is cleared first.
PixelPlace placePixels(const PixelRoom& room, TerminalScreen& screen)
{
    PixelScreen& p = screen.pixels;
    const PixelLayout layout = fitPixelPicture(room.boundWidth, room.boundHeight, room.areaWidth,
                                               room.areaHeight, p.cellWidth, p.cellHeight);
    const bool clears = !screen.hasShown || !(layout == p.layout);
    p.layout = layout;
    screen.hasShown = screen.hasShown && !clears;
    return {layout, clears};
}

// Append the move to the cell of the picture's top left corner.
void appendMove(const PixelPlace& place, std::string& text)
{
    char move[32];
    const int length = std::snprintf(move, sizeof move, "%s\x1B[%u;%uH", place.clears ? clearScreen : "",
                                     place.layout.row + 1u, place.layout.column + 1u);
    text.append(move, static_cast<size_t>(length));
}

bool composeSixel(const PictureSource& source, TerminalScreen& screen, std::string& text)
{
    PixelScreen& p = screen.pixels;
    const bool resized = takeTtySize(p, source.size);
    const TerminalReplies& r = source.replies;
    const PixelPlace place = placePixels(findSixelRoom(findTextArea(p), r.sixelWidth, r.sixelHeight), screen);
    const PixelLayout& layout = place.layout;
    appendMove(place, text);
    appendSixelPicture(source.picture, layout.scale, layout.offsetX, layout.offsetY, text);
    // The largest sixel picture may change with the window.
    if (resized && source.paced) {
        text += "\x1B[?2;1;0S";
    }
    return true;
}

// The picture goes to the terminal first, as an image of its own; then it
// takes the old one's place in a synchronized update, short enough to come
// in one read over any link: a terminal that waits for the end of an update
// no longer than it likes shows nothing of one that is still coming.
bool composeKitty(const PictureSource& source, TerminalScreen& screen, std::string& text)
{
    PixelScreen& p = screen.pixels;
    takeTtySize(p, source.size);
    const PixelPlace place = placePixels(findTextAreaRoom(findTextArea(p)), screen);
    const PixelLayout& layout = place.layout;
    uint32_t rgb[256];
    for (int i = 0; i < 256; ++i) {
        rgb[i] = dacEntryColour(source.picture.dac[i]);
    }
    const uint32_t old = p.kittyImage == 1 ? 2 : 1;
    if (!appendKittyPicture(source.picture, rgb, layout.scale, p.kittyImage, p.kitty, text)) {
        return false;
    }
    text += "\x1B[?2026h";
    appendMove(place, text);
    appendKittyShow(p.kittyImage, layout.offsetX, layout.offsetY, old, text);
    text += "\x1B[?2026l";
    return true;
}

void finishSixel(TerminalScreen&) {}

void finishKitty(TerminalScreen& screen)
{
    PixelScreen& p = screen.pixels;
    p.kittyImage = p.kittyImage == 1 ? 2 : 1;
}

// In the order of TerminalOutput, from blocks on.
constexpr PictureOutput pictureOutputs[] = {
    {false, composeCells, finishCells, RestoreKind::cells},
    {true, composeSixel, finishSixel, RestoreKind::sixel},
    {true, composeKitty, finishKitty, RestoreKind::kitty},
};
static_assert(
    static_cast<uint8_t>(TerminalOutput::sixel) - static_cast<uint8_t>(TerminalOutput::blocks) == 1 &&
        static_cast<uint8_t>(TerminalOutput::kitty) - static_cast<uint8_t>(TerminalOutput::blocks) == 2,
    "the outputs in the table's order");

} // namespace

const PictureOutput& findPictureOutput(TerminalOutput output)
{
    const auto index =
        static_cast<uint8_t>(static_cast<uint8_t>(output) - static_cast<uint8_t>(TerminalOutput::blocks));
    return pictureOutputs[index < 3 ? index : 0];
}

void takeStartCellSize(PixelScreen& pixels, const TerminalSize& size, const TerminalReplies& replies)
{
    takeTtySize(pixels, size);
    if (size.pixelWidth >= size.columns && size.pixelHeight >= size.rows) {
        return;
    }
    const uint32_t width = replies.windowWidth > 0 ? replies.windowWidth : replies.sixelWidth;
    const uint32_t height = replies.windowHeight > 0 ? replies.windowHeight : replies.sixelHeight;
    if (width >= size.columns && height >= size.rows) {
        pixels.cellWidth = static_cast<uint16_t>(width / size.columns);
        pixels.cellHeight = static_cast<uint16_t>(height / size.rows);
    }
}

TextArea findTextArea(const PixelScreen& pixels)
{
    return {pixels.size.columns, pixels.size.rows, pixels.cellWidth, pixels.cellHeight};
}
