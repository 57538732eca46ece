#pragma once

#include "geometry/fixed16.h"

// The tables hold sin and cos of whole degrees 0 to 359, times 65536 and
// truncated toward zero, except that the four half values (sin 30, sin 150,
// sin 210, cos 120) lie one step closer to zero. The angle indexes them
// without reduction.
constexpr int16_t degreesPerTurn = 360;

extern const Fixed16 sinTable[degreesPerTurn];
extern const Fixed16 cosTable[degreesPerTurn];
