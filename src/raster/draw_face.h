#pragma once

#include "geometry/point3.h"

// Fill the triangle a, b, c, moved by the centre (z is not used), in
// `colour` into the page being drawn. The corners must land on the screen.
void drawFace(Point3 a, Point3 b, Point3 c, int16_t centreX, int16_t centreY, int16_t colour);
