#pragma once

#include <stdint.h>

// A Point3 is a point of the model or of the view. The default constructor
// leaves the coordinates unset: every array of points is filled before it is
// read.
struct Point3 {
    int16_t x;
    int16_t y;
    int16_t z;

    Point3() = default;
    constexpr Point3(int16_t px, int16_t py, int16_t pz) : x(px), y(py), z(pz) {}
};

constexpr bool operator==(Point3 a, Point3 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
