#include "geometry/vertex_layout.h"

// Everything here stays within 32 bits, so that a 16-bit build needs no
// 64-bit helpers: |entry * radius| is at most 65536 * 32767, below 2^31.

int16_t zigzagZ(int16_t sign, int16_t radius)
{
    return static_cast<int16_t>(sign * (radius / 5));
}

int16_t pentagonZ(int16_t sign, int16_t radius)
{
    return static_cast<int16_t>(sign * ((4 * static_cast<int32_t>(radius)) / 5));
}

int16_t pentagonCoordinate(Fixed16 entry, int16_t radius)
{
    const int32_t m = -entry * static_cast<int32_t>(radius);
    const uint32_t magnitude = m < 0 ? 0u - static_cast<uint32_t>(m) : static_cast<uint32_t>(m);
    // 3m / 5 truncated, from m = 5a + b: 3a + 3b / 5. 0.6 is stored a little
    // below 0.6, so an exact quotient (b = 0, m not 0) falls one step short.
    const uint32_t a = magnitude / 5;
    const uint32_t b = magnitude % 5;
    uint32_t q = 3 * a + (3 * b) / 5;
    if (b == 0 && magnitude != 0) {
        q -= 1;
    }
    const int32_t t = m < 0 ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
    return static_cast<int16_t>(t >> 16);
}
