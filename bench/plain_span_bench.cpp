// The span rule with no adapter at all: the same bytes under the same masks,
// in the same order, stored straight into an array of interleaved cells (the
// emulated adapter's own layout and Map Mask spread). What the rule itself
// costs, branches and all, so that the adapter's share of fillSpan shows.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "cycle.h"
#include "host/sequencer.h"
#include "measured.h"
#include "raster/span_map_masks.h"

namespace {

uint32_t plainCells[0x10000];

// A store into the planes that a Map Mask port word enables (the mask in
// its high byte). The words come from the span filler's own tables, so that
// this rule and fillSpan's cannot drift apart.
inline void storeMasked(uint16_t offset, uint32_t colour, uint16_t mapMaskWord)
{
    const uint32_t planes = spreadPlaneMasks.bits[mapMaskWord >> 8 & 0x0F];
    uint32_t& cell = plainCells[offset];
    cell = (cell & ~planes) | (colour & planes);
}

[[gnu::noinline]] void fillPlainSpan(uint16_t index, uint16_t count, uint8_t colour)
{
    const uint32_t colours = colour * 0x01010101u;
    const uint16_t plane = index & 3;
    uint16_t offset = static_cast<uint16_t>(index >> 2);
    if (plane != 0) {
        const FirstByte& first = firstBytes[plane][count < 4 ? count : 4];
        storeMasked(offset, colours, first.mapMask);
        ++offset;
        count = static_cast<uint16_t>(count - first.pixels);
        if (count == 0) {
            return;
        }
    }
    if (count >= 4) {
        const uint16_t bytes = count / 4;
        const uint64_t pair = colours * 0x0000000100000001ull;
        for (uint16_t n = 0; n < bytes / 2; ++n) {
            std::memcpy(plainCells + offset + 2 * n, &pair, sizeof pair);
        }
        if (bytes & 1) {
            plainCells[offset + bytes - 1] = colours;
        }
        offset = static_cast<uint16_t>(offset + bytes);
        count &= 3;
        if (count == 0) {
            return;
        }
    }
    storeMasked(offset, colours, lastByteMapMask[count]);
}

void plainSpanBench(benchmark::State& state)
{
    const Cycle& cycle = demoCycle();
    for (auto _ : state) {
        for (const Span& s : cycle.spans) {
            fillPlainSpan(s.index, s.count, 0x21);
        }
        benchmark::ClobberMemory();
    }
    noteUnit("fillSpan, plain", {"pixel", static_cast<double>(cycle.spanPixels)});
}

} // namespace

BENCHMARK(plainSpanBench)->Name("fillSpan, plain");
