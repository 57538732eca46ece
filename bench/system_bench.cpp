// The demo's own frame on the emulated adapter, and its parts.

#include <benchmark/benchmark.h>

#include "cycle.h"
#include "geometry/dodecahedron.h"
#include "geometry/vector_length.h"
#include "host/emulated_vga.h"
#include "measured.h"
#include "raster/fill_span.h"
#include "raster/fill_triangle.h"
#include "render/render_frame.h"
#include "vga/background.h"
#include "vga/page.h"
#include "vga/palette.h"
#include "vga/planar_mode.h"

namespace {

// The drawing benchmarks call this before their timed loops, so its cost stays out of the figures
// and each starts on firstPage, whatever page the one before it ended on.
void setUpAdapter()
{
    resetEmulatedVga();
    enterPlanarMode();
    loadPalette();
    drawPage = firstPage;
}

void flipPage()
{
    // XOR undoes itself, so two flips bring back the starting page without a test of which one is
    // current.
    drawPage = static_cast<uint16_t>(drawPage ^ secondPage);
}

// One timed iteration runs the whole cycle, not one frame, so noteUnit is told how many frames an
// iteration holds.
void frameBench(benchmark::State& state)
{
    const Cycle& cycle = demoCycle();
    setUpAdapter();
    Dodecahedron solid(modelRadius);
    for (auto _ : state) {
        for (const CycleFrame& f : cycle.frames) {
            // The background goes down first, as it would otherwise cover the solid; both must
            // land on the same page before the flip.
            paintBackground(drawPage, backgroundBase);
            renderFrame(solid, f.angleX, f.angleY, f.angleZ, f.centreX, f.centreY, f.ramp);
            flipPage();
        }
    }
    noteUnit("frame", {"frame", cycleFrames});
}

void backgroundBench(benchmark::State& state)
{
    setUpAdapter();
    for (auto _ : state) {
        for (int n = 0; n < cycleFrames; ++n) {
            paintBackground(drawPage, backgroundBase);
            flipPage();
        }
    }
    noteUnit("background", {"frame", cycleFrames});
}

// With no background painted, each solid lands on top of what its page already holds.
void renderFrameBench(benchmark::State& state)
{
    const Cycle& cycle = demoCycle();
    setUpAdapter();
    Dodecahedron solid(modelRadius);
    for (auto _ : state) {
        for (const CycleFrame& f : cycle.frames) {
            renderFrame(solid, f.angleX, f.angleY, f.angleZ, f.centreX, f.centreY, f.ramp);
            flipPage();
        }
    }
    noteUnit("renderFrame", {"frame", cycleFrames});
}

void fillTriangleBench(benchmark::State& state)
{
    const Cycle& cycle = demoCycle();
    setUpAdapter();
    double triangles = 0;
    // The triangles are totalled here, outside the timing, because each frame has its own list.
    for (const CycleFrame& f : cycle.frames) {
        triangles += static_cast<double>(f.triangles.size());
    }
    for (auto _ : state) {
        for (const CycleFrame& f : cycle.frames) {
            for (const Triangle& t : f.triangles) {
                fillTriangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], t.colour, drawPage);
            }
            flipPage();
        }
    }
    noteUnit("fillTriangle", {"triangle", triangles});
}

void fillSpanBench(benchmark::State& state)
{
    const Cycle& cycle = demoCycle();
    setUpAdapter();
    // fillSpan receives only an index and a count, so the colour and page must be set beforehand.
    // The plain span benchmark also fills with 0x21, which keeps the two comparable.
    fillColour = 0x21;
    fillPage = firstPage;
    for (auto _ : state) {
        for (const Span& s : cycle.spans) {
            fillSpan(s.index, s.count);
        }
    }
    noteUnit("fillSpan", {"pixel", static_cast<double>(cycle.spanPixels)});
}

void normaliseBench(benchmark::State& state)
{
    const Cycle& cycle = demoCycle();
    for (auto _ : state) {
        // The loop takes a copy, so the cycle's normals stay unchanged and each iteration starts
        // from the same input.
        for (Vector3 v : cycle.normals) {
            normalise(v);
            benchmark::DoNotOptimize(v);
        }
    }
    noteUnit("normalise", {"vector", static_cast<double>(cycle.normals.size())});
}

} // namespace

BENCHMARK(frameBench)->Name("frame");
BENCHMARK(backgroundBench)->Name("background");
BENCHMARK(renderFrameBench)->Name("renderFrame");
BENCHMARK(fillTriangleBench)->Name("fillTriangle");
BENCHMARK(fillSpanBench)->Name("fillSpan");
BENCHMARK(normaliseBench)->Name("normalise");
