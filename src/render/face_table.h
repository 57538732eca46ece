#pragma once

#include "geometry/dodecahedron.h"

// A row of the face table names the view vertices of a triangle's corners
// and the face whose normal it shares (itself for the lead face of a
// pentagon, which works the normal out).
struct FaceCorners {
    uint8_t cornerA;
    uint8_t cornerB;
    uint8_t cornerC;
    uint8_t normalFrom;
};

extern const FaceCorners faceTable[faceCount];

// The faces are built in this order: every lead face before the two faces of
// its pentagon that take over its normal.
extern const uint8_t faceBuildOrder[faceCount];
