// Peer: cairo doing the frame's work into a 320x200 A8 image, antialiasing
// off and the SOURCE operator, so that each shape's pixels take its value
// (the colour index as alpha) and nothing else changes. One context is kept
// for the whole run, as cairo recommends for repeated drawing.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include "cycle.h"
#include "measured.h"

namespace {

constexpr int width = 320;
constexpr int height = 200;

void setIndex(cairo_t* cr, uint8_t index)
{
    cairo_set_source_rgba(cr, 0, 0, 0, index / 255.0);
}

void cairoBench(benchmark::State& state)
{
    const Cycle& cycle = demoCycle();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    for (auto _ : state) {
        for (const CycleFrame& f : cycle.frames) {
            for (int band = 0; band < backgroundBands; ++band) {
                cairo_rectangle(cr, 0, band * bandRows, width, bandRows);
                setIndex(cr, bandColour(backgroundBands - band));
                cairo_fill(cr);
            }
            // The corners at pixel centres, so that the same pixels lie on
            // the edges as in the demo's scan.
            for (const Triangle& t : f.triangles) {
                cairo_move_to(cr, t.x[0] + 0.5, t.y[0] + 0.5);
                cairo_line_to(cr, t.x[1] + 0.5, t.y[1] + 0.5);
                cairo_line_to(cr, t.x[2] + 0.5, t.y[2] + 0.5);
                cairo_close_path(cr);
                setIndex(cr, t.colour);
                cairo_fill(cr);
            }
            cairo_surface_flush(surface);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    noteUnit("cairo", {"frame", cycleFrames});
}

} // namespace

BENCHMARK(cairoBench)->Name("cairo");
