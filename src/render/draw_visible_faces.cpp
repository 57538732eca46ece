/*
 * Culls and draws in one pass without sorting, so the stored normals and shades must be current on
 * entry.
 */
#include "render/draw_visible_faces.h"

#include "raster/draw_face.h"

void drawVisibleFaces(const Dodecahedron& solid, int16_t centreX, int16_t centreY, int16_t ramp)
{
    for (int16_t f = 0; f < faceCount; ++f) {
        const Face& face = solid.faces[f];
        if (face.normal.z <= 0) {
            continue;
        }
        // Ramp 2 and shade 63 give 191.
        const int16_t colour = static_cast<int16_t>((ramp << 6) + face.shade);
        drawFace(face.cornerA, face.cornerB, face.cornerC, centreX, centreY, colour);
    }
}
