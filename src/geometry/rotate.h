#pragma once

#include "geometry/point3.h"

// Turn a point about one axis by a whole angle, 0 to 359 degrees. The pair of
// coordinates that turns is (y, z) for X, (x, z) for Y and (x, y) for Z, and
// the first of the pair always turns toward the second.
Point3 rotateX(Point3 p, int16_t angle);
Point3 rotateY(Point3 p, int16_t angle);
Point3 rotateZ(Point3 p, int16_t angle);
