#pragma once

#include "geometry/fixed16.h"

// The solid's vertex coordinates are defined in floating point: 0.2, 0.8
// and 0.6 as the nearest doubles, every product carried in x87 extended
// precision and truncated. These give the same integers exactly, for every
// radius 0 to 32767, without floating point: DOSBox rounds x87 products to
// double precision and WebAssembly has no extended format, so only integers
// lay out the same solid in every build.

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
