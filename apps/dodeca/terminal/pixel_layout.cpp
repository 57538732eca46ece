/*
 * Turns a terminal's cell counts and cell sizes into the pixels a picture may take, and such a
 * room into a whole scale, a starting cell and a pixel offset within it.
 */
#include "dodeca/terminal/pixel_layout.h"

#include "host/emulated_vga.h"

PixelLayout fitPixelPicture(uint32_t boundWidth, uint32_t boundHeight, uint32_t areaWidth,
                            uint32_t areaHeight, uint32_t cellWidth, uint32_t cellHeight)
{
    boundWidth = boundWidth < areaWidth ? boundWidth : areaWidth;
    boundHeight = boundHeight < areaHeight ? boundHeight : areaHeight;
    uint32_t scale = boundWidth / pictureWidth;
    if (boundHeight / pictureHeight < scale) {
        scale = boundHeight / pictureHeight;
    }
    // A bound under 320 by 200 divides to 0, which would leave no picture.
    scale = scale < 1 ? 1 : scale > maxPixelScale ? maxPixelScale : scale;
    const uint32_t width = pictureWidth * scale;
    const uint32_t height = pictureHeight * scale;
    // The margins are unsigned: untested, a picture larger than the area would wrap to a huge one.
    const uint32_t left = areaWidth > width ? (areaWidth - width) / 2 : 0;
    const uint32_t top = areaHeight > height ? (areaHeight - height) / 2 : 0;
    cellWidth = cellWidth < 1 ? 1 : cellWidth;
    cellHeight = cellHeight < 1 ? 1 : cellHeight;
    PixelLayout layout{};
    layout.scale = static_cast<uint16_t>(scale);
    // A 1000 pixel wide area at scale 3 leaves 20 on the left: with 9 pixel cells, column 2 and
    // offset 2.
    layout.column = static_cast<uint16_t>(left / cellWidth);
    layout.row = static_cast<uint16_t>(top / cellHeight);
    layout.offsetX = static_cast<uint16_t>(left % cellWidth);
    layout.offsetY = static_cast<uint16_t>(top % cellHeight);
    return layout;
}

PixelRoom findTextAreaRoom(const TextArea& area)
{
    // Widened first: as int, 65535 * 65535 would overflow.
    const uint32_t width = uint32_t{area.columns} * area.cellWidth;
    const uint32_t height = uint32_t{area.rows} * area.cellHeight;
    return {width, height, width, height};
}

PixelRoom findSixelRoom(const TextArea& area, uint16_t largestWidth, uint16_t largestHeight)
{
    PixelRoom room = findTextAreaRoom(area);
    // At 0 rows the subtraction would wrap; a single row keeps its height.
    if (area.rows > 1) {
        room.areaHeight = uint32_t{area.rows - 1u} * area.cellHeight;
        room.boundHeight = room.areaHeight;
    }
    // One size given without the other is ignored.
    if (largestWidth > 0 && largestHeight > 0) {
        room.boundWidth = room.boundWidth < largestWidth ? room.boundWidth : largestWidth;
        room.boundHeight = room.boundHeight < largestHeight ? room.boundHeight : largestHeight;
    }
    return room;
}
