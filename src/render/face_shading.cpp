/*
 * Turns three corners into a unit normal and a shade level. The three-corner constructor crosses
 * the edges, normalises the result in place and shades its z; the one given a shared normal only
 * shades it, so that normal must already be normalised.
 */
#include "render/face_shading.h"

#include "geometry/face.h"
#include "geometry/vector_length.h"

int16_t shadeFromNormal(int32_t normalZ)
{
    // Shifting by 6 and then by 16 scales 65536 to 64; subtracting 1 first
    // keeps full brightness at 63 and puts every z from 1 to 1024 at level 0.
    const int32_t scaled = static_cast<int32_t>(static_cast<uint32_t>(normalZ) << 6) - 1;
    // z = 65536 gives 4194303 >> 16 = 63, z = 1024 gives 65535 >> 16 = 0, and z = 0 gives -1.
    return static_cast<int16_t>(scaled >> 16);
}

namespace {

int32_t edge(int16_t to, int16_t from)
{
    return static_cast<int16_t>(to - from);
}

} // namespace

Vector3 crossEdges(Point3 a, Point3 b, Point3 c)
{
    // Unsigned, so that products and differences wrap on overflow, which is undefined for signed
    // numbers.
    const uint32_t ux = static_cast<uint32_t>(edge(b.x, a.x));
    const uint32_t uy = static_cast<uint32_t>(edge(b.y, a.y));
    const uint32_t uz = static_cast<uint32_t>(edge(b.z, a.z));
    const uint32_t wx = static_cast<uint32_t>(edge(c.x, a.x));
    const uint32_t wy = static_cast<uint32_t>(edge(c.y, a.y));
    const uint32_t wz = static_cast<uint32_t>(edge(c.z, a.z));
    return Vector3(static_cast<int32_t>(uy * wz - uz * wy), static_cast<int32_t>(uz * wx - ux * wz),
                   static_cast<int32_t>(ux * wy - uy * wx));
}

Face::Face(Point3 a, Point3 b, Point3 c) : cornerA(a), cornerB(b), cornerC(c)
{
    normal = crossEdges(a, b, c);
    normalise(normal);
    shade = shadeFromNormal(normal.z);
}

Face::Face(Point3 a, Point3 b, Point3 c, Vector3 sharedNormal)
    : cornerA(a), cornerB(b), cornerC(c), normal(sharedNormal)
{
    shade = shadeFromNormal(normal.z);
}
