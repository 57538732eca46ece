#pragma once

#include "geometry/dodecahedron.h"

// Hand every face whose normal points toward the viewer (normal.z > 0) to the
// rasterizer, in storage order, in colour ramp * 64 + shade.
void drawVisibleFaces(const Dodecahedron& solid, int16_t centreX, int16_t centreY, int16_t ramp);
