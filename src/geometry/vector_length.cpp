#include "geometry/vector_length.h"

uint32_t isqrt(uint32_t n)
{
    if (n == 0) {
        return 0;
    }
    // Start at 2^ceil(bits / 2), at or above the root. Newton's estimates
    // fall from above to the floor of the root without passing it, which
    // is where the walk from 1 arrives too after its first step up: both
    // stop on the same estimate, in far fewer steps from here.
    const int bits = 32 - __builtin_clz(n);
    uint32_t x = uint32_t{1} << ((bits + 1) / 2);
    for (;;) {
        const uint32_t next = (n / x + x) >> 1;
        // Once x reaches the floor of the root the estimate stops falling: the
        // next one is that floor or one more, and d is 0 or 1. While it
        // falls, d wraps to a large unsigned value.
        const uint32_t d = next - x;
        if (d <= 1) {
            return next;
        }
        x = next;
    }
}

namespace {

// Divide the component shifted left by 16 by the length, truncating; the
// shift is done in 32 bits, so that only the low 32 bits of the value times
// 65536 count.
int32_t scaleComponent(int32_t component, int32_t length)
{
    const int32_t shifted = static_cast<int32_t>(static_cast<uint32_t>(component) << 16);
    return length == 0 ? shifted : shifted / length;
}

} // namespace

void normalise(Vector3& v)
{
    const uint32_t x = static_cast<uint32_t>(v.x);
    const uint32_t y = static_cast<uint32_t>(v.y);
    const uint32_t z = static_cast<uint32_t>(v.z);
    const uint32_t lengthSquared = x * x + y * y + z * z;
    const int32_t length = static_cast<int32_t>(isqrt(lengthSquared));
    v.x = scaleComponent(v.x, length);
    v.y = scaleComponent(v.y, length);
    v.z = scaleComponent(v.z, length);
}
