#pragma once

#include <stdint.h>

// A Vector3 holds a face normal: integer components from the cross product,
// Fixed16 ones once normalised. The default constructor leaves the
// components unset.
struct Vector3 {
    int32_t x;
    int32_t y;
    int32_t z;

    Vector3() = default;
    constexpr Vector3(int32_t vx, int32_t vy, int32_t vz) : x(vx), y(vy), z(vz) {}
};

constexpr bool operator==(Vector3 a, Vector3 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
