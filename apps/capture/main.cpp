// dodeca-capture: run the demo headless on the emulated adapter, with the
// virtual clock, and a key that arrives at the end of pass N; write what the
// display showed and what the adapter held.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/run_demo.h"
#include "capture/capture_options.h"
#include "capture/gif_output.h"
#include "capture/gif_timing.h"
#include "capture/output_file.h"
#include "capture/picture_shape.h"
#include "capture/png_output.h"
#include "host/console.h"
#include "host/emulated_vga.h"
#include "vga/planar_layout.h"

namespace {

struct Capture {
    uint32_t passes = 0;
    uint32_t passesSeen = 0;
    bool aspect = false;
    OutputFile raw;
    // The planes, plane 0 first, and the DAC, as they stand when the key is
    // found (before the return to text mode).
    uint8_t planes[4 * planeBytes];
    uint8_t dac[256 * 3];

    // The one picture the PNG needs, in its shape, and its palette.
    bool wantPng = false;
    uint32_t pngPass = 0;
    std::vector<uint8_t> pngPixels;
    PaletteRgb pngPalette{};

    OutputFile gifFile;
    GifStream gif;
    uint32_t gifFramesAdded = 0;
    std::vector<uint8_t> shaped; // scratch for the picture being added
    std::string gifError;        // the first failure; later pictures are skipped
};

Capture capture;

void snapshotAdapter(Capture& c)
{
    for (int plane = 0; plane < 4; ++plane) {
        uint8_t* const out = c.planes + static_cast<uint32_t>(plane) * planeBytes;
        for (uint32_t offset = 0; offset < planeBytes; ++offset) {
            out[offset] = readPlaneByte(plane, static_cast<uint16_t>(offset));
        }
    }
    const EmulatedVga& vga = emulatedVga();
    for (int entry = 0; entry < 256; ++entry) {
        for (int component = 0; component < 3; ++component) {
            c.dac[entry * 3 + component] = vga.dac.entries[entry][component];
        }
    }
}

void addGifPicture(Capture& c, const VgaPicture& picture)
{
    if (!c.gifError.empty()) {
        return;
    }
    const FrameTiming timing = currentFrameTiming();
    const uint64_t dotsPerPicture = uint64_t{timing.dotsPerLine} * timing.linesPerFrame;
    shapePicture(picture.pixels, c.aspect, c.shaped.data());
    addGifFrame(c.gif, c.shaped.data(), widenDac(picture.dac), gifDelay(c.gifFramesAdded, dotsPerPicture),
                c.gifError);
    ++c.gifFramesAdded;
}

// The driver tests the keyboard once, at the end of every pass: the picture
// then in force is the one that pass's retrace put on the screen.
bool keyAtEndOfLastPass(void* context)
{
    Capture& c = *static_cast<Capture*>(context);
    const uint32_t pass = c.passesSeen++;
    const VgaPicture& picture = emulatedVga().picture;
    if (c.raw.isOpen()) {
        c.raw.write(picture.pixels, picturePixels);
    }
    if (c.wantPng && pass == c.pngPass) {
        shapePicture(picture.pixels, c.aspect, c.pngPixels.data());
        c.pngPalette = widenDac(picture.dac);
    }
    if (c.gifFile.isOpen() && isGifPicture(pass, c.passes)) {
        addGifPicture(c, picture);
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

// Finish every output, then rename them all into place; if any fails, the
// ones already in place are taken away again.
bool publishAll(OutputFile* const* outputs, int count, std::string& error)
{
    for (int i = 0; i < count; ++i) {
        if (!outputs[i]->finish(error)) {
            return false;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (!outputs[i]->publish(error)) {
            for (int j = 0; j < i; ++j) {
                outputs[j]->withdraw();
            }
            return false;
        }
    }
    return true;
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

    // A closed pipe on standard output must fail the banner's write (status
    // 255), not kill the tool with its outputs half made; an interrupted run
    // leaves no temporary file behind.
    std::signal(SIGPIPE, SIG_IGN);
    removeTemporaryFilesOnSignal();

    // Every file is opened before the run, so that an unwritable name fails
    // at once, and none appears unless all of them are complete.
    Capture& c = capture;
    c.passes = options.passes;
    c.aspect = options.aspect;
    OutputFile vram;
    OutputFile dac;
    OutputFile png;
    if ((!options.rawPath.empty() && !c.raw.open(options.rawPath, error)) ||
        (!options.vramPath.empty() && !vram.open(options.vramPath, error)) ||
        (!options.dacPath.empty() && !dac.open(options.dacPath, error)) ||
        (!options.pngPath.empty() && !png.open(options.pngPath, error)) ||
        (!options.gifPath.empty() && !c.gifFile.open(options.gifPath, error))) {
        reportError(error);
        return 2;
    }
    const PictureShape shape = pictureShape(options.aspect);
    const size_t shapedBytes = size_t{shape.width} * shape.height;
    if (png.isOpen()) {
        c.wantPng = true;
        c.pngPass = options.frame;
        c.pngPixels.resize(shapedBytes);
    }
    if (c.gifFile.isOpen()) {
        c.shaped.resize(shapedBytes);
        startGifStream(c.gif, c.gifFile, shape.width, shape.height);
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
    if (png.isOpen() &&
        !writeIndexedPng(png, c.pngPixels.data(), shape.width, shape.height, c.pngPalette, error)) {
        reportError(error);
        return 2;
    }
    if (c.gifFile.isOpen() && (!c.gifError.empty() || !finishGifStream(c.gif, c.gifError))) {
        reportError(c.gifError);
        return 2;
    }
    OutputFile* const outputs[] = {&c.raw, &vram, &dac, &png, &c.gifFile};
    if (!publishAll(outputs, sizeof outputs / sizeof outputs[0], error)) {
        reportError(error);
        return 2;
    }
    return static_cast<uint8_t>(result);
}
