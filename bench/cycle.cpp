/*
 * Plays the demo's animation through its own renderer on the emulated adapter and turns the logged
 * stores into benchmark input. For each frame buildCycle renders the solid once to count pixel
 * writes, then fills each face turned to the viewer again on its own to get its row spans. Both
 * steps use one log buffer, so a log must be stopped and read before the next one starts.
 */
#include "cycle.h"

#include <algorithm>
#include <bit>

#include "app/animator.h"
#include "geometry/dodecahedron.h"
#include "host/emulated_vga.h"
#include "raster/fill_triangle.h"
#include "render/face_shading.h"
#include "render/face_table.h"
#include "render/render_frame.h"
#include "vga/page.h"
#include "vga/palette.h"
#include "vga/planar_mode.h"

namespace {

// Pixels written by the stores of a log: one per plane of the map mask.
uint32_t pixelWrites(const VgaOperation* log, uint32_t length)
{
    // Writes are counted, not distinct pixels, so a pixel stored twice counts twice. With map mask
    // 0x0F, a word fill of count 10 gives 2 * 4 * 10 = 80.
    uint32_t pixels = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const VgaOperation& op = log[i];
        const uint32_t planes =
            static_cast<uint32_t>(std::popcount(static_cast<unsigned>(op.mapMask & 0x0F)));
        if (op.kind == VgaOperationKind::storeByte) {
            pixels += planes;
        } else if (op.kind == VgaOperationKind::storeWord) {
            pixels += 2 * planes;
        } else if (op.kind == VgaOperationKind::fillWords) {
            pixels += 2 * planes * op.count;
        }
    }
    return pixels;
}

// The row runs of one triangle, from the pixels its stores reached: a
// triangle is convex, so each row's pixels form one run.
void addRowSpans(const VgaOperation* log, uint32_t length, std::vector<Span>& spans)
{
    int first[200];
    int last[200];
    // 320 and -1 lie outside the screen, so the first pixel reached replaces both; an untouched
    // row keeps its -1 and gives no span.
    std::fill(first, first + 200, 320);
    std::fill(last, last + 200, -1);
    auto reach = [&](uint32_t offset, uint8_t mask) {
        // A byte holds four pixels, one per plane, and a row is 80 bytes: offset 165 with mask
        // 0x02 is row 2, x = 5 * 4 + 1 = 21. No page base is subtracted, so offsets must stay
        // below 16000 to fit the 200 rows.
        const int row = static_cast<int>(offset / 80);
        for (int plane = 0; plane < 4; ++plane) {
            if (mask & (1 << plane)) {
                const int x = static_cast<int>(offset % 80) * 4 + plane;
                first[row] = std::min(first[row], x);
                last[row] = std::max(last[row], x);
            }
        }
    };
    for (uint32_t i = 0; i < length; ++i) {
        const VgaOperation& op = log[i];
        const uint32_t bytes = op.kind == VgaOperationKind::storeByte   ? 1
                               : op.kind == VgaOperationKind::storeWord ? 2
                               : op.kind == VgaOperationKind::fillWords ? 2u * op.count
                                                                        : 0;
        for (uint32_t b = 0; b < bytes; ++b) {
            reach(op.address + b, op.mapMask);
        }
    }
    for (int row = 0; row < 200; ++row) {
        if (last[row] >= 0) {
            spans.push_back({static_cast<uint16_t>(row * 320 + first[row]),
                             static_cast<uint16_t>(last[row] - first[row] + 1)});
        }
    }
}

Cycle buildCycle()
{
    Cycle cycle;
    std::vector<VgaOperation> log(1u << 18);
    // The adapter is set up before the first log starts, so the set-up's stores enter no count.
    resetEmulatedVga();
    enterPlanarMode();
    loadPalette();
    Dodecahedron solid(modelRadius);
    Animator state = makeAnimator();
    drawPage = firstPage;
    for (int n = 0; n < cycleFrames; ++n) {
        CycleFrame frame{state.angleX,
                         state.angleY,
                         state.angleZ,
                         static_cast<int16_t>(state.posX),
                         static_cast<int16_t>(state.posY),
                         static_cast<int16_t>(state.ramp),
                         {},
                         0};
        startOperationLog(log.data(), static_cast<uint32_t>(log.size()));
        renderFrame(solid, frame.angleX, frame.angleY, frame.angleZ, frame.centreX, frame.centreY,
                    frame.ramp);
        frame.solidPixels = pixelWrites(log.data(), stopOperationLog());

        for (int f = 0; f < faceCount; ++f) {
            const Face& face = solid.faces[f];
            // This comes before the visibility test, so lead faces turned away from the viewer
            // give a normal too.
            if (faceTable[f].normalFrom == f) {
                cycle.normals.push_back(crossEdges(solid.viewVertices[faceTable[f].cornerA],
                                                   solid.viewVertices[faceTable[f].cornerB],
                                                   solid.viewVertices[faceTable[f].cornerC]));
            }
            if (face.normal.z <= 0) {
                continue;
            }
            const Point3 corners[3] = {face.cornerA, face.cornerB, face.cornerC};
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                t.x[k] = static_cast<int16_t>(corners[k].x + frame.centreX);
                t.y[k] = static_cast<int16_t>(corners[k].y + frame.centreY);
            }
            // Each ramp spans 64 colours: ramp 2 with shade 5 gives 2 * 64 + 5 = 133.
            t.colour = static_cast<uint8_t>((frame.ramp << 6) + face.shade);
            frame.triangles.push_back(t);

            // Filled alone, because in the whole frame's log neighbouring triangles on one row
            // would merge into a single run.
            startOperationLog(log.data(), static_cast<uint32_t>(log.size()));
            fillTriangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], t.colour, firstPage);
            addRowSpans(log.data(), stopOperationLog(), cycle.spans);
        }
        cycle.frames.push_back(std::move(frame));
        advanceAnimator(state);
    }
    cycle.spanPixels = 0;
    for (const Span& s : cycle.spans) {
        cycle.spanPixels += s.count;
    }
    return cycle;
}

} // namespace

const Cycle& demoCycle()
{
    // Built on the first call, so a benchmark has to make that call before its timed loop.
    static const Cycle cycle = buildCycle();
    return cycle;
}
