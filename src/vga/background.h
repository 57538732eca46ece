#pragma once

#include <stdint.h>

// Paint the page at `page` in 50 bands of 4 rows, from base + 50 at the top
// down to base + 1 at the bottom (8-bit sums). Leaves the map mask at 0x0F.
void paintBackground(uint16_t page, uint8_t base);
