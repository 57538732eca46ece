#pragma once

#include "geometry/dodecahedron.h"

// Rotate the model about Z by angleZ, then Y, then X (each 0 to 359), squeeze
// it vertically for the screen's aspect, rebuild its faces and draw those that
// face the viewer into the page being drawn, centred on (centreX, centreY), in
// colour ramp `ramp`.
void renderFrame(Dodecahedron& solid, int16_t angleX, int16_t angleY, int16_t angleZ, int16_t centreX,
                 int16_t centreY, int16_t ramp);

// The vertical squeeze multiplies y by 54613 / 65536 (a little below 5/6) and
// floors the product.
int16_t squeezeY(int16_t y);
