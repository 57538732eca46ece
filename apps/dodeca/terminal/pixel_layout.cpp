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
    scale = scale < 1 ? 1 : scale > maxPixelScale ? maxPixelScale : scale;
    const uint32_t width = pictureWidth * scale;
    const uint32_t height = pictureHeight * scale;
    const uint32_t left = areaWidth > width ? (areaWidth - width) / 2 : 0;
    const uint32_t top = areaHeight > height ? (areaHeight - height) / 2 : 0;
    cellWidth = cellWidth < 1 ? 1 : cellWidth;
    cellHeight = cellHeight < 1 ? 1 : cellHeight;
    PixelLayout layout{};
    layout.scale = static_cast<uint16_t>(scale);
    layout.column = static_cast<uint16_t>(left / cellWidth);
    layout.row = static_cast<uint16_t>(top / cellHeight);
    layout.offsetX = static_cast<uint16_t>(left % cellWidth);
    layout.offsetY = static_cast<uint16_t>(top % cellHeight);
    return layout;
}
