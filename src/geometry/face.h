#pragma once

#include "geometry/point3.h"
#include "geometry/vector3.h"

// A Face is one triangle of the solid in view coordinates. The default
// constructor sets nothing; the two working constructors, which derive the
// normal and the shade, belong to the renderer.
struct Face {
    Point3 cornerA;
    Point3 cornerB;
    Point3 cornerC;
    int16_t shade;
    Vector3 normal;

    Face() = default;
    Face(Point3 a, Point3 b, Point3 c);
    Face(Point3 a, Point3 b, Point3 c, Vector3 sharedNormal);
};
