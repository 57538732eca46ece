/*
 * Shifts a triangle's corners by the centre, narrowing each sum to 16 bits, and has fillTriangle
 * fill it in the current drawPage.
 */
#include "raster/draw_face.h"

#include "raster/fill_triangle.h"
#include "vga/page.h"

void drawFace(Point3 a, Point3 b, Point3 c, int16_t centreX, int16_t centreY, int16_t colour)
{
    fillTriangle(static_cast<int16_t>(a.x + centreX), static_cast<int16_t>(a.y + centreY),
                 static_cast<int16_t>(b.x + centreX), static_cast<int16_t>(b.y + centreY),
                 static_cast<int16_t>(c.x + centreX), static_cast<int16_t>(c.y + centreY), colour, drawPage);
}
