// dodeca-capture: run the demo headless on the emulated adapter, with the
// virtual clock, and a key that arrives at the end of pass N; write what the
// display showed and what the adapter held.

#include <cstdio>
#include <string>

#include "app/run_demo.h"
#include "capture/capture_options.h"
#include "capture/output_file.h"
#include "platform/host/console.h"
#include "platform/host/emulated_vga.h"

namespace {

constexpr uint32_t planeBytes = 0x10000;

struct Capture {
    uint32_t passes = 0;
    uint32_t passesSeen = 0;
    OutputFile raw;
    // The planes, plane 0 first, and the DAC, as they stand when the key is
    // found (before the return to text mode).
    uint8_t planes[4 * planeBytes];
    uint8_t dac[256 * 3];
};

Capture capture;

void snapshotAdapter(Capture& c)
{
    const EmulatedVga& vga = emulatedVga();
    for (uint32_t offset = 0; offset < planeBytes; ++offset) {
        const uint32_t cell = vga.memory.cells[offset];
        for (int plane = 0; plane < 4; ++plane) {
            c.planes[static_cast<uint32_t>(plane) * planeBytes + offset] = planeByte(cell, plane);
        }
    }
    for (int entry = 0; entry < 256; ++entry) {
        for (int component = 0; component < 3; ++component) {
            c.dac[entry * 3 + component] = vga.dac.entries[entry][component];
        }
    }
}

// The driver tests the keyboard once, at the end of every pass: the picture
// then in force is the one that pass's retrace put on the screen.
bool keyAtEndOfLastPass(void* context)
{
    Capture& c = *static_cast<Capture*>(context);
    ++c.passesSeen;
    if (c.raw.isOpen()) {
        c.raw.write(emulatedVga().picture.pixels, picturePixels);
    }
    if (c.passesSeen < c.passes) {
        return false;
    }
    snapshotAdapter(c);
    return true;
}

void reportError(const std::string& message)
{
    std::fprintf(stderr, "dodeca-capture: %s\n", message.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    CaptureOptions options;
    std::string error;
    if (!parseCaptureOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "dodeca-capture: %s (%s)\n", error.c_str(), captureUsage);
        return 2;
    }
    if (options.help) {
        std::printf("%s\n", captureUsage);
        return 0;
    }

    // Every file is opened before the run, so that an unwritable name fails
    // at once, and none appears unless all of them are complete.
    Capture& c = capture;
    c.passes = options.passes;
    OutputFile vram;
    OutputFile dac;
    if ((!options.rawPath.empty() && !c.raw.open(options.rawPath, error)) ||
        (!options.vramPath.empty() && !vram.open(options.vramPath, error)) ||
        (!options.dacPath.empty() && !dac.open(options.dacPath, error))) {
        reportError(error);
        return 2;
    }

    resetEmulatedVga();
    setKeyWaitingHook(keyAtEndOfLastPass, &c);
    const int16_t result = runDemo();
    setKeyWaitingHook(nullptr, nullptr);

    if (vram.isOpen()) {
        vram.write(c.planes, sizeof c.planes);
    }
    if (dac.isOpen()) {
        dac.write(c.dac, sizeof c.dac);
    }
    OutputFile* outputs[] = {&c.raw, &vram, &dac};
    for (OutputFile* file : outputs) {
        if (!file->finish(error)) {
            reportError(error);
            return 2;
        }
    }
    for (OutputFile* file : outputs) {
        if (!file->publish(error)) {
            reportError(error);
            return 2;
        }
    }
    return static_cast<uint8_t>(result);
}
