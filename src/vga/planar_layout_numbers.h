#pragma once

// The frame buffer's row, as plain macros for the 386 code in raster/ that
// walks the rows (a .S file reads macros, not constexpr values); the C++
// names in planar_layout.h are made from these, so this is their one home.

// Pixels a row, and bytes a row of each plane: four pixels a byte, one in
// each plane.
#define PLANAR_SCREEN_WIDTH 320
#define PLANAR_ROW_BYTES (PLANAR_SCREEN_WIDTH / 4)
