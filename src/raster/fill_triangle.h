#pragma once

#include <stddef.h>
#include <stdint.h>

#include "raster/half_triangle_layout.h"
#include "raster/triangle_corners_layout.h"
#include "vga/planar_layout.h"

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

// The DOS build's 386 version of fillHalfTriangle (fill_half_triangle_386.S)
// reads every field as a signed word at the offset that
// half_triangle_layout.h gives it: it compares them as signed numbers and
// widens them with their sign.
static_assert(offsetof(HalfTriangle, apexX) == HALF_TRIANGLE_APEX_X);
static_assert(offsetof(HalfTriangle, scanY) == HALF_TRIANGLE_SCAN_Y);
static_assert(offsetof(HalfTriangle, leftX) == HALF_TRIANGLE_LEFT_X);
static_assert(offsetof(HalfTriangle, baseY) == HALF_TRIANGLE_BASE_Y);
static_assert(offsetof(HalfTriangle, rightX) == HALF_TRIANGLE_RIGHT_X);
static_assert(__is_same(decltype(HalfTriangle::apexX), int16_t) &&
              __is_same(decltype(HalfTriangle::scanY), int16_t) &&
              __is_same(decltype(HalfTriangle::leftX), int16_t) &&
              __is_same(decltype(HalfTriangle::baseY), int16_t) &&
              __is_same(decltype(HalfTriangle::rightX), int16_t));

// C linkage for what the 386 version defines and reads, so that both sides
// name them alike; a different signature fails here rather than at run time.
extern "C" {

// The half that fillTriangle hands to fillHalfTriangle. The filler is not
// reentrant: one triangle at a time.
extern HalfTriangle halfTriangle;

// Fill halfTriangle from its apex row to its base row, both included, one
// span per row; leaves scanY one row beyond the base.
void fillHalfTriangle();
}
static_assert(__is_same(decltype(fillHalfTriangle), void()));

// The 386 version puts ES on the page's own segment, fillPage / 16, and
// stores at index / 4 in it, below 16384: that is the reference's offset
// only for a page that is a multiple of 16 and leaves 16384 bytes of the
// window after it.
static_assert(firstPage % 16 == 0 && firstPage <= 0xC000 && secondPage % 16 == 0 && secondPage <= 0xC000);

// A corner of a triangle, as fillTriangle sorts them. The DOS build's 386
// set-up (fill_triangle_386.S) reads an array of them as signed words at the
// offsets that triangle_corners_layout.h gives.
struct TriangleCorner {
    int16_t x;
    int16_t y;
};

static_assert(offsetof(TriangleCorner, x) == TRIANGLE_CORNER_X);
static_assert(offsetof(TriangleCorner, y) == TRIANGLE_CORNER_Y);
static_assert(sizeof(TriangleCorner) == TRIANGLE_CORNER_SIZE);
static_assert(__is_same(decltype(TriangleCorner::x), int16_t) &&
              __is_same(decltype(TriangleCorner::y), int16_t));

#if defined(DODECA_DOS_ASSEMBLY)
extern "C" {

// fillTriangle's corners in the order it was given them, for its 386 set-up.
extern TriangleCorner triangleCorners[3];

// The 386 set-up and both halves of the triangle of triangleCorners, in
// fillColour into fillPage, as fillTriangle's reference does them; leaves
// halfTriangle's leftX and rightX on the halves' base and its other fields
// alone.
void fillTriangleCorners();
}
static_assert(__is_same(decltype(fillTriangleCorners), void()));
#endif

// Fill the triangle with corners in any order and either winding, all on the
// screen (0 <= x <= 319, 0 <= y <= 199), in the low 8 bits of `colour`, into
// the page at video memory offset `page`.
void fillTriangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
                  uint16_t page);
