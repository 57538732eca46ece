// Peer: pixman doing the frame's work into a 320x200 8-bit image. The bands
// are solid rectangles, for which pixman_fill is its fast path. The
// triangles go through pixman_composite_triangles with an a1 mask (aliased,
// as the demo draws): pixman rasterises each into a mask of the triangle's
// own bounding box and composites the solid colour through it. OVER with an
// opaque source into r3g3b2, pixman's one 8-bit format without alpha, writes
// the colour's 8 bits exactly where the mask is set and leaves the rest.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <vector>

#include "cycle.h"
#include "measured.h"

namespace {

constexpr int width = 320;
constexpr int height = 200;

// An opaque colour whose r3g3b2 pixel has the bits of `index`: pixman keeps
// the top bits of each component.
pixman_color_t colourOfIndex(uint8_t index)
{
    return {static_cast<uint16_t>((index >> 5) << 13), static_cast<uint16_t>(((index >> 2) & 7) << 13),
            static_cast<uint16_t>((index & 3) << 14), 0xFFFF};
}

pixman_fixed_t pixelCentre(int16_t coordinate)
{
    return pixman_int_to_fixed(coordinate) + pixman_fixed_1 / 2;
}

void pixmanBench(benchmark::State& state)
{
    const Cycle& cycle = demoCycle();
    std::vector<uint32_t> bits(width * height / 4);
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_r3g3b2, width, height, bits.data(), width);
    std::vector<pixman_image_t*> solids;
    for (int i = 0; i < 256; ++i) {
        const pixman_color_t colour = colourOfIndex(static_cast<uint8_t>(i));
        solids.push_back(pixman_image_create_solid_fill(&colour));
    }
    for (auto _ : state) {
        for (const CycleFrame& f : cycle.frames) {
            for (int band = 0; band < backgroundBands; ++band) {
                pixman_fill(bits.data(), width / 4, 8, 0, band * bandRows, width, bandRows,
                            bandColour(backgroundBands - band));
            }
            for (const Triangle& t : f.triangles) {
                pixman_triangle_t triangle = {{pixelCentre(t.x[0]), pixelCentre(t.y[0])},
                                              {pixelCentre(t.x[1]), pixelCentre(t.y[1])},
                                              {pixelCentre(t.x[2]), pixelCentre(t.y[2])}};
                pixman_composite_triangles(PIXMAN_OP_OVER, solids[t.colour], image, PIXMAN_a1, 0, 0, 0, 0, 1,
                                           &triangle);
            }
            benchmark::ClobberMemory();
        }
    }
    for (pixman_image_t* solid : solids) {
        pixman_image_unref(solid);
    }
    pixman_image_unref(image);
    noteUnit("pixman", {"frame", cycleFrames});
}

} // namespace

BENCHMARK(pixmanBench)->Name("pixman");
