#pragma once

#include "geometry/face.h"
#include "geometry/point3.h"

constexpr int16_t vertexCount = 20;
constexpr int16_t faceCount = 36;

// The solid holds its vertices at rest and the storage that the renderer
// refills every frame. Only modelVertices hold values after construction.
struct Dodecahedron {
    Point3 modelVertices[vertexCount];
    Point3 viewVertices[vertexCount];
    Face faces[faceCount];

    // The radius lies in 0 to 32767.
    explicit Dodecahedron(int16_t radius);
};
