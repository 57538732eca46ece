// What a picture costs the terminal front end to encode: sixel and kitty's
// zlib-compressed RGB, at the scales a terminal window gives, for a
// picture of the running demo.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/run_demo.h"
#include "dodeca/terminal/kitty_picture.h"
#include "dodeca/terminal/sixel_picture.h"
#include "host/console.h"
#include "host/dac_colour.h"
#include "host/emulated_vga.h"

namespace {

struct DemoPicture {
    VgaPicture picture;
    uint32_t passes = 0;
};

bool endAfterPasses(void* context)
{
    // The key is tested once a pass; by then the solid is well into its turn.
    return ++static_cast<DemoPicture*>(context)->passes > 100;
}

void keepPicture(const VgaPicture& picture, void* context)
{
    static_cast<DemoPicture*>(context)->picture = picture;
}

const VgaPicture& demoPicture()
{
    static const std::unique_ptr<DemoPicture> shown = [] {
        auto p = std::make_unique<DemoPicture>();
        resetEmulatedVga();
        setKeyWaitingHook(endAfterPasses, p.get());
        setPictureHook(keepPicture, p.get());
        runDemo();
        setPictureHook(nullptr, nullptr);
        setKeyWaitingHook(nullptr, nullptr);
        return p;
    }();
    return shown->picture;
}

void sixelBench(benchmark::State& state)
{
    const VgaPicture& picture = demoPicture();
    const auto scale = static_cast<uint32_t>(state.range(0));
    std::string text;
    for (auto _ : state) {
        text.clear();
        appendSixelPicture(picture, scale, 3, 5, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

void kittyBench(benchmark::State& state)
{
    const VgaPicture& picture = demoPicture();
    const auto scale = static_cast<uint32_t>(state.range(0));
    uint32_t rgb[256];
    for (int i = 0; i < 256; ++i) {
        rgb[i] = dacEntryColour(picture.dac[i]);
    }
    KittyScratch scratch;
    std::string text;
    for (auto _ : state) {
        text.clear();
        // The picture as sent, then the short update that shows it.
        appendKittyPicture(picture, rgb, scale, 1, scratch, text);
        appendKittyShow(1, 3, 5, 2, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

} // namespace

BENCHMARK(sixelBench)->Name("sixelPicture")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(kittyBench)->Name("kittyPicture")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
