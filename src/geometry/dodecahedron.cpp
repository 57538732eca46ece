#include "geometry/dodecahedron.h"

#include "geometry/trig_tables.h"
#include "geometry/vertex_layout.h"

namespace {

// Return the floor of -r * entry / 65536: the entry is negated before the
// product, so a dropped fraction moves the result toward minus infinity on
// either side.
int16_t scaleNegatedEntry(int16_t radius, Fixed16 entry)
{
    const uint32_t product =
        static_cast<uint32_t>(static_cast<int32_t>(radius)) * (0u - static_cast<uint32_t>(entry));
    return static_cast<int16_t>(static_cast<int32_t>(product) >> 16);
}

} // namespace

Dodecahedron::Dodecahedron(int16_t radius)
{
    for (int16_t i = 0; i < 10; ++i) {
        const int16_t a = static_cast<int16_t>((36 * i + 36) % degreesPerTurn);
        const int16_t sign = (i % 2 == 0) ? 1 : -1;
        modelVertices[i] = Point3(scaleNegatedEntry(radius, cosTable[a]),
                                  scaleNegatedEntry(radius, sinTable[a]), zigzagZ(sign, radius));
    }
    for (int16_t k = 0; k < 5; ++k) {
        const int16_t upper = static_cast<int16_t>(72 * k + 36);
        modelVertices[10 + k] = Point3(pentagonCoordinate(cosTable[upper], radius),
                                       pentagonCoordinate(sinTable[upper], radius), pentagonZ(1, radius));
        const int16_t lower = static_cast<int16_t>(72 * k);
        modelVertices[15 + k] = Point3(pentagonCoordinate(cosTable[lower], radius),
                                       pentagonCoordinate(sinTable[lower], radius), pentagonZ(-1, radius));
    }
}
