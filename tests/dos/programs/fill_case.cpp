// FILLCASE.COM: one case of the rasterizer's test tables, filled by the code
// that DODECA.COM ships: the triangle filler and, inside it, the
// half-triangle's row loop with the span filler (the DOS build's 386 code).
// The command tail names the case, a letter and the numbers it takes:
//
//   T x0 y0 x1 y1 x2 y2 colour page        fillTriangle with these arguments
//   H apexX scanY leftX baseY rightX colour page
//                                          fillHalfTriangle of that half, in
//                                          the colour's low 8 bits on page
//
// It enters the planar mode as the demo does, tests the keyboard once, fills
// the case and ends with errorlevel 0, or 2 when the tail names no case. The
// key test marks where the case begins for whoever watches the program, as
// the demo's key tests mark its passes.

#include "platform/console.h"
#include "platform/entry.h"
#include "program_segment.h"
#include "raster/fill_span.h"
#include "raster/fill_triangle.h"
#include "vga/planar_mode.h"

namespace {

constexpr int16_t unknownCaseStatus = 2;

char readCaseLetter()
{
    for (uint8_t i = 0; i < commandTailLength; ++i) {
        if (commandTail[i] != ' ') {
            return commandTail[i];
        }
    }
    return 0;
}

int16_t toSigned(uint32_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

} // namespace

int16_t runDemo()
{
    constexpr uint8_t capacity = 8;
    uint32_t n[capacity];
    const uint8_t count = readCommandNumbers(n, capacity);
    const char letter = readCaseLetter();
    const bool triangle = letter == 'T' && count == 8;
    const bool half = letter == 'H' && count == 7;
    if (!triangle && !half) {
        return unknownCaseStatus;
    }

    enterPlanarMode();
    isKeyWaiting();
    if (triangle) {
        fillTriangle(toSigned(n[0]), toSigned(n[1]), toSigned(n[2]), toSigned(n[3]), toSigned(n[4]),
                     toSigned(n[5]), toSigned(n[6]), static_cast<uint16_t>(n[7]));
    } else {
        halfTriangle =
            HalfTriangle{toSigned(n[0]), toSigned(n[1]), toSigned(n[2]), toSigned(n[3]), toSigned(n[4])};
        fillColour = static_cast<uint8_t>(n[5]);
        fillPage = static_cast<uint16_t>(n[6]);
        fillHalfTriangle();
    }
    return 0;
}
