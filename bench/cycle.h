#pragma once

// The work of one full cycle of the demo (360 frames), worked out once on
// the emulated adapter, so that every benchmark and every peer does the
// same frames, triangles and spans.

#include <cstdint>
#include <vector>

#include "app/run_demo.h"
#include "geometry/vector3.h"

constexpr int cycleFrames = 360;
constexpr int backgroundBands = 50;
constexpr int bandRows = 4;

struct Triangle {
    int16_t x[3];
    int16_t y[3];
    uint8_t colour;
};

struct Span {
    uint16_t index; // y * 320 + x
    uint16_t count;
};

struct CycleFrame {
    int16_t angleX;
    int16_t angleY;
    int16_t angleZ;
    int16_t centreX;
    int16_t centreY;
    int16_t ramp;
    std::vector<Triangle> triangles; // on screen, in drawing order
    uint32_t solidPixels;            // pixel writes of the triangles' spans
};

struct Cycle {
    std::vector<CycleFrame> frames;
    std::vector<Span> spans; // one per row of each triangle, whole cycle
    uint64_t spanPixels;
    std::vector<Vector3> normals; // the lead faces' cross products, before normalise
};

const Cycle& demoCycle();

// The colour of background band n (1 at the bottom to 50 at the top).
constexpr uint8_t bandColour(int n)
{
    return static_cast<uint8_t>(backgroundBase + n);
}
