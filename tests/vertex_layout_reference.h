#pragma once

#include "geometry/fixed16.h"

// The vertex layout as it is defined: 0.2, 0.8 and 0.6 as the nearest
// doubles, every product carried in x87 extended precision and truncated.
// The system computes it in integers (geometry/vertex_layout.h); this is
// what that computation is held against.
namespace extendedLayout {

int16_t zigzagZ(int16_t sign, int16_t radius);
int16_t pentagonZ(int16_t sign, int16_t radius);
int16_t pentagonCoordinate(Fixed16 entry, int16_t radius);

} // namespace extendedLayout
