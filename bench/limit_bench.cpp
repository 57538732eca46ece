// The limit: the bytes a frame writes (the 64,000 pixels of the background
// and every pixel write of its triangles), written by memset into plain
// memory, frame by frame over the cycle.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "cycle.h"
#include "measured.h"

namespace {

constexpr uint32_t screenPixels = 320 * 200;

void memsetLimitBench(benchmark::State& state)
{
    const Cycle& cycle = demoCycle();
    uint32_t largest = 0;
    for (const CycleFrame& f : cycle.frames) {
        largest = f.solidPixels > largest ? f.solidPixels : largest;
    }
    std::vector<uint8_t> buffer(screenPixels + largest);
    benchmark::DoNotOptimize(buffer.data());
    for (auto _ : state) {
        for (const CycleFrame& f : cycle.frames) {
            std::memset(buffer.data(), backgroundBase, screenPixels + f.solidPixels);
            benchmark::ClobberMemory();
        }
    }
    noteUnit("limit (memset)", {"frame", cycleFrames});
}

} // namespace

BENCHMARK(memsetLimitBench)->Name("limit (memset)");
