#pragma once

#include "geometry/fixed16.h"

// The solid's vertex coordinates are defined in floating point: 0.2, 0.8
// and 0.6 as the nearest doubles, every product carried in x87 extended
// precision and truncated. Two computations give them: the extended one,
// where long double is the x87 format, and an exact integer one, which needs
// no floating point and gives the same integers for every radius 0 to
// 32767.

namespace extendedLayout {

// The sign times 0.2, times the radius, rounded to single precision and
// truncated: the middle zigzag's height.
int16_t zigzagZ(int16_t sign, int16_t radius);

// The radius times 0.8 (sign +1) or -0.8 (sign -1), truncated: a pentagon's
// height.
int16_t pentagonZ(int16_t sign, int16_t radius);

// The table entry negated, times 0.6, times the radius, truncated to an
// integer whose low 32 bits are shifted right arithmetically by 16: a
// pentagon vertex's x or y.
int16_t pentagonCoordinate(Fixed16 entry, int16_t radius);

} // namespace extendedLayout

namespace integerLayout {

int16_t zigzagZ(int16_t sign, int16_t radius);
int16_t pentagonZ(int16_t sign, int16_t radius);
int16_t pentagonCoordinate(Fixed16 entry, int16_t radius);

} // namespace integerLayout

// A build whose floating point cannot be trusted to carry extended products
// (an emulator that rounds x87 results to double, say) defines
// DODECA_INTEGER_LAYOUT.
#if defined(DODECA_INTEGER_LAYOUT) || __LDBL_MANT_DIG__ != 64
namespace layout = integerLayout;
#else
namespace layout = extendedLayout;
#endif
