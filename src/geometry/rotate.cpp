#include "geometry/rotate.h"

#include "geometry/trig_tables.h"

namespace {

struct TurnedPair {
    int16_t u;
    int16_t v;
};

// Both products are summed in 32 bits before one arithmetic shift, so the
// result is the floor of the exact turned value: negative fractions round
// away from zero. Unsigned arithmetic keeps the low 32 bits of each product
// and sum defined where the signed ones would overflow.
TurnedPair turnPair(int16_t u, int16_t v, int16_t angle)
{
    const uint32_t c = static_cast<uint32_t>(cosTable[angle]);
    const uint32_t s = static_cast<uint32_t>(sinTable[angle]);
    const uint32_t wideU = static_cast<uint32_t>(static_cast<int32_t>(u));
    const uint32_t wideV = static_cast<uint32_t>(static_cast<int32_t>(v));
    const int32_t newU = static_cast<int32_t>(wideU * c - wideV * s);
    const int32_t newV = static_cast<int32_t>(wideU * s + wideV * c);
    return {static_cast<int16_t>(newU >> 16), static_cast<int16_t>(newV >> 16)};
}

} // namespace

Point3 rotateX(Point3 p, int16_t angle)
{
    const TurnedPair t = turnPair(p.y, p.z, angle);
    return Point3(p.x, t.u, t.v);
}

Point3 rotateY(Point3 p, int16_t angle)
{
    const TurnedPair t = turnPair(p.x, p.z, angle);
    return Point3(t.u, p.y, t.v);
}

Point3 rotateZ(Point3 p, int16_t angle)
{
    const TurnedPair t = turnPair(p.x, p.y, angle);
    return Point3(t.u, t.v, p.z);
}
