#pragma once

#include "geometry/vector3.h"

// Newton's integer square root returns the estimate on which Newton's
// iteration from 1 stops. That is the floor of the root, except one above it
// where n + 1 is a perfect square of at least 4 (3 gives 2, 8 gives 3). n
// must not be 4294967295.
uint32_t isqrt(uint32_t n);

// Scale v in place to length 65536 (Fixed16 unit). Each component must lie
// in -32768 to 32767; the zero vector stays zero.
void normalise(Vector3& v);
