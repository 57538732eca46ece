#include "render/render_frame.h"

#include "geometry/rotate.h"
#include "render/draw_visible_faces.h"
#include "render/face_table.h"

int16_t squeezeY(int16_t y)
{
    constexpr uint32_t squeeze = 54613;
    const uint32_t product = static_cast<uint32_t>(static_cast<int32_t>(y)) * squeeze;
    return static_cast<int16_t>(static_cast<int32_t>(product) >> 16);
}

namespace {

void transformVertices(Dodecahedron& solid, int16_t angleX, int16_t angleY, int16_t angleZ)
{
    for (int16_t k = 0; k < vertexCount; ++k) {
        Point3 p = rotateZ(solid.modelVertices[k], angleZ);
        p = rotateY(p, angleY);
        p = rotateX(p, angleX);
        p.y = squeezeY(p.y);
        solid.viewVertices[k] = p;
    }
}

void buildFaces(Dodecahedron& solid)
{
    for (int16_t n = 0; n < faceCount; ++n) {
        const uint8_t f = faceBuildOrder[n];
        const FaceCorners& row = faceTable[f];
        const Point3 a = solid.viewVertices[row.cornerA];
        const Point3 b = solid.viewVertices[row.cornerB];
        const Point3 c = solid.viewVertices[row.cornerC];
        if (row.normalFrom == f) {
            solid.faces[f] = Face(a, b, c);
        } else {
            solid.faces[f] = Face(a, b, c, solid.faces[row.normalFrom].normal);
        }
    }
}

} // namespace

void renderFrame(Dodecahedron& solid, int16_t angleX, int16_t angleY, int16_t angleZ, int16_t centreX,
                 int16_t centreY, int16_t ramp)
{
    transformVertices(solid, angleX, angleY, angleZ);
    buildFaces(solid);
    drawVisibleFaces(solid, centreX, centreY, ramp);
}
