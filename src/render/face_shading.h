#pragma once

#include "geometry/point3.h"
#include "geometry/vector3.h"

// Work out the shade level of a Fixed16 normal's z component: ceil(z / 1024)
// - 1 for z from 1 to 65536, so 0 to 63 for a face turned toward the viewer
// and -1 to -65 for one that is not.
int16_t shadeFromNormal(int32_t normalZ);

// Form (b - a) x (c - a), the edges taken in 16 bits and the products in 32.
// It points to the side from which a, b, c run counter-clockwise with y down.
Vector3 crossEdges(Point3 a, Point3 b, Point3 c);
