#pragma once

#include "geometry/dodecahedron.h"

// One row of the face table: the view vertices of a triangle's corners, and
// the face whose normal it shares (itself for the lead face of a pentagon,
// which works the normal out).
struct FaceCorners {
    uint8_t cornerA;
    uint8_t cornerB;
    uint8_t cornerC;
    uint8_t normalFrom;
};

extern const FaceCorners faceTable[faceCount];

// The order in which the faces are built: every lead face before the two
// faces of its pentagon that take over its normal.
extern const uint8_t faceBuildOrder[faceCount];
