#pragma once

#include <stdint.h>

// One half of a triangle: an apex and a horizontal base line, with
// leftX <= rightX. scanY is the apex's row on entry and the row being
// filled while the half is scanned.
struct HalfTriangle {
    int16_t apexX;
    int16_t scanY;
    int16_t leftX;
    int16_t baseY;
    int16_t rightX;
};

// The half that fillTriangle hands to fillHalfTriangle. The filler is not
// reentrant: one triangle at a time.
extern HalfTriangle halfTriangle;

// Fill the triangle with corners in any order and either winding, all on the
// screen (0 <= x <= 319, 0 <= y <= 199), in the low 8 bits of `colour`, into
// the page at video memory offset `page`.
void fillTriangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
                  uint16_t page);

// Fill halfTriangle from its apex row to its base row, both included, one
// span per row; leaves scanY one row beyond the base.
void fillHalfTriangle();
