#include "raster/fill_triangle.h"

#include "geometry/fixed16.h"
#include "raster/fill_span.h"
#include "vga/planar_layout.h"

HalfTriangle halfTriangle = {0, 0, 0, 0, 0};

// The DOS build has the triangle's set-up (fill_triangle_386.S) and the
// half-triangle's row loop with the span filler inside it
// (fill_half_triangle_386.S) in 386 code of its own; what follows the #else is
// the reference.
#if defined(DODECA_DOS_ASSEMBLY)

TriangleCorner triangleCorners[3] = {};

void fillTriangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
                  uint16_t page)
{
    fillColour = static_cast<uint8_t>(colour & 0xFF);
    fillPage = page;
    triangleCorners[0] = {x0, y0};
    triangleCorners[1] = {x1, y1};
    triangleCorners[2] = {x2, y2};
    fillTriangleCorners();
}

#else

namespace {

void sortPair(TriangleCorner& first, TriangleCorner& second)
{
    // Only a strictly higher corner moves up: equal rows keep their order.
    if (second.y < first.y) {
        const TriangleCorner swapped = first;
        first = second;
        second = swapped;
    }
}

// x per line along an edge, truncated toward zero; lines > 0.
Fixed16 edgeSlope(int16_t fromX, int16_t toX, int16_t lines)
{
    return (static_cast<int32_t>(static_cast<int16_t>(toX - fromX)) * fixedOne) / lines;
}

} // namespace

void fillTriangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
                  uint16_t page)
{
    fillColour = static_cast<uint8_t>(colour & 0xFF);
    fillPage = page;

    TriangleCorner p = {x0, y0};
    TriangleCorner q = {x1, y1};
    TriangleCorner r = {x2, y2};
    sortPair(p, q);
    sortPair(p, r);
    sortPair(q, r);

    halfTriangle.apexX = p.x;
    halfTriangle.scanY = p.y;
    halfTriangle.baseY = q.y;
    if (q.y == r.y) {
        halfTriangle.leftX = q.x <= r.x ? q.x : r.x;
        halfTriangle.rightX = q.x <= r.x ? r.x : q.x;
        fillHalfTriangle();
        return;
    }

    // Where the long edge P-R crosses the middle row; the shift floors.
    const Fixed16 slope = edgeSlope(p.x, r.x, static_cast<int16_t>(r.y - p.y));
    const int32_t run = static_cast<int32_t>(static_cast<uint32_t>(slope) * static_cast<uint32_t>(q.y - p.y));
    const int16_t xS = static_cast<int16_t>(p.x + static_cast<int16_t>(run >> 16));

    halfTriangle.leftX = xS >= q.x ? q.x : xS;
    halfTriangle.rightX = xS >= q.x ? xS : q.x;
    fillHalfTriangle();

    halfTriangle.apexX = r.x;
    halfTriangle.scanY = r.y;
    fillHalfTriangle();
}

void fillHalfTriangle()
{
    HalfTriangle& h = halfTriangle;
    if (h.scanY == h.baseY) {
        return;
    }
    const int16_t lines = static_cast<int16_t>(h.scanY < h.baseY ? h.baseY - h.scanY : h.scanY - h.baseY);
    const int16_t step = h.scanY < h.baseY ? 1 : -1;
    // The row's linear index moves by a whole row a line, up or down (16-bit
    // sums, as the index itself wraps).
    const uint16_t rowStep = step > 0 ? screenWidth : static_cast<uint16_t>(0 - screenWidth);
    uint16_t rowIndex = linearIndex(0, static_cast<uint16_t>(h.scanY));
    const Fixed16 slopeLeft = edgeSlope(h.apexX, h.leftX, lines);
    const Fixed16 slopeRight = edgeSlope(h.apexX, h.rightX, lines);
    Fixed16 left = static_cast<int32_t>(h.apexX) * fixedOne;
    Fixed16 right = left;
    for (int16_t n = 0; n <= lines; ++n) {
        // Both edges start at the apex and slopeLeft <= slopeRight, so the
        // floors never cross and every span has at least one pixel.
        const int16_t xl = static_cast<int16_t>(left >> 16);
        const int16_t xr = static_cast<int16_t>(right >> 16);
        fillSpan(static_cast<uint16_t>(rowIndex + static_cast<uint16_t>(xl)),
                 static_cast<uint16_t>(xr - xl + 1));
        rowIndex = static_cast<uint16_t>(rowIndex + rowStep);
        left += slopeLeft;
        right += slopeRight;
        h.scanY = static_cast<int16_t>(h.scanY + step);
    }
}
#endif
