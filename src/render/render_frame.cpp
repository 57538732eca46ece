#include "render/render_frame.h"

#include "geometry/rotate.h"
#include "geometry/vector_length.h"
#include "raster/draw_face.h"
#include "render/draw_visible_faces.h"
#include "render/face_shading.h"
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

#if defined(DODECA_DOS)

// On DOS the frame's time is short, so the face records that buildFaces and
// drawVisibleFaces pass between them are left out: drawing needs only each
// lead face's normalised z, for the test of the side it faces and the
// shade, and the corners, which it takes straight from the view vertices.
// The faces are drawn in the same order, from the same corners, in the same
// colours, so the adapter sees the same operations as from the records,
// which every other build keeps.
void buildAndDrawFaces(const Dodecahedron& solid, int16_t centreX, int16_t centreY, int16_t ramp)
{
    // Only the lead faces' entries are set, and only they are read.
    int32_t leadNormalZ[faceCount];
    for (int16_t f = 0; f < faceCount; ++f) {
        const FaceCorners& row = faceTable[f];
        if (row.normalFrom == f) {
            Vector3 normal = crossEdges(solid.viewVertices[row.cornerA], solid.viewVertices[row.cornerB],
                                        solid.viewVertices[row.cornerC]);
            normalise(normal);
            leadNormalZ[f] = normal.z;
        }
    }
    for (int16_t f = 0; f < faceCount; ++f) {
        const FaceCorners& row = faceTable[f];
        const int32_t normalZ = leadNormalZ[row.normalFrom];
        if (normalZ <= 0) {
            continue;
        }
        const int16_t colour = static_cast<int16_t>((ramp << 6) + shadeFromNormal(normalZ));
        drawFace(solid.viewVertices[row.cornerA], solid.viewVertices[row.cornerB],
                 solid.viewVertices[row.cornerC], centreX, centreY, colour);
    }
}

#else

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

#endif

} // namespace

void renderFrame(Dodecahedron& solid, int16_t angleX, int16_t angleY, int16_t angleZ, int16_t centreX,
                 int16_t centreY, int16_t ramp)
{
    transformVertices(solid, angleX, angleY, angleZ);
#if defined(DODECA_DOS)
    buildAndDrawFaces(solid, centreX, centreY, ramp);
#else
    buildFaces(solid);
    drawVisibleFaces(solid, centreX, centreY, ramp);
#endif
}
