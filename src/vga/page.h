#pragma once

#include <stdint.h>

// Two pages of 200 rows of 80 bytes in each plane. Pixel (x, y) of a page is
// byte page + y * 80 + (x >> 2) of plane x & 3.
constexpr uint16_t firstPage = 0x0000;
constexpr uint16_t secondPage = 0x4000;
constexpr uint16_t bytesPerRow = 80;

// The page being drawn, firstPage or secondPage; only the driver changes it.
extern uint16_t drawPage;

// Show the page at `page` (a multiple of 256) from the next vertical retrace on.
void showPage(uint16_t page);
