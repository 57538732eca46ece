#pragma once

#include <stdint.h>

#include "vga/planar_layout_numbers.h"

// This header knows the frame buffer's layout in the unchained 256-colour
// mode (the row's numbers, which 386 code reads too, are in
// planar_layout_numbers.h), and nothing else in the system does: each plane
// holds 64 KiB, and a page is 200 rows of 80 bytes in each of the four
// planes. Pixel (x, y) of a page is byte page + y * 80 + x / 4 of plane
// x & 3, so one byte written under all four planes sets four neighbouring
// pixels.
constexpr uint16_t screenWidth = PLANAR_SCREEN_WIDTH;
constexpr uint16_t screenHeight = 200;
constexpr uint16_t bytesPerRow = PLANAR_ROW_BYTES;
constexpr uint16_t pageBytes = bytesPerRow * screenHeight; // the 16000 bytes that are shown
constexpr uint32_t planeBytes = 0x10000;

// The two pages lie 16 KiB apart, so that each starts on a multiple of 256
// and the CRTC's start address low byte stays 0.
constexpr uint16_t firstPage = 0x0000;
constexpr uint16_t secondPage = 0x4000;

// A pixel can be named by its linear index y * 320 + x: 320 is a multiple of
// 4, so the index's low two bits are x's plane, and the rest is y * 80 + x / 4.
constexpr uint16_t linearIndex(uint16_t x, uint16_t y)
{
    // 320 y takes two shifts, cheaper than a multiply on the 386.
    return static_cast<uint16_t>(y * 256 + y * 64 + x);
}

constexpr uint16_t indexPlane(uint16_t index)
{
    return index & 3;
}

constexpr uint16_t indexByte(uint16_t page, uint16_t index)
{
    return static_cast<uint16_t>(page + (index >> 2));
}

constexpr uint16_t pixelPlane(uint16_t x)
{
    return x & 3;
}

constexpr uint16_t pixelByte(uint16_t page, uint16_t x, uint16_t y)
{
    return indexByte(page, linearIndex(x, y));
}
