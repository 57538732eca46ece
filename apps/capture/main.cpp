// dodeca-capture runs the demo headless on the emulated adapter, with the
// virtual clock and a key that arrives at the end of the last of its N
// passes (pass N-1, as they count from 0), and writes what the display showed
// and what the adapter held.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/run_demo.h"
#include "capture/capture_options.h"
#include "capture/gif_output.h"
#include "capture/gif_timing.h"
#include "capture/output_file.h"
#include "capture/picture_shape.h"
#include "capture/png_output.h"
#include "capture/ppm_output.h"
#include "capture/temporary_file.h"
#include "host/console.h"
#include "host/emulated_vga.h"
#include "vga/planar_layout.h"

namespace {

struct Capture {
    uint32_t passes = 0;
    uint32_t passesSeen = 0;
    bool aspect = false;
    OutputFile raw;
    // These hold the planes, plane 0 first, and the DAC, as they stand when
    // the key is found (before the return to text mode).
    uint8_t planes[4 * planeBytes];
    uint8_t dac[256 * 3];

    // The PNG needs one picture, in its shape, and its palette.
    bool wantPng = false;
    uint32_t pngPass = 0;
    std::vector<uint8_t> pngPixels;
    PaletteRgb pngPalette{};

    OutputFile gifFile;
    GifStream gif;
    uint32_t gifFramesAdded = 0;
    std::vector<uint8_t> shaped; // scratch for the picture being added
    std::string gifError;        // the first failure; later pictures are skipped

    OutputFile ppmFile;
    PpmStream ppm;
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
    if (isOutputOpen(c.raw)) {
        writeOutput(c.raw, picture.pixels, picturePixels);
    }
    if (c.wantPng && pass == c.pngPass) {
        shapePicture(picture.pixels, c.aspect, c.pngPixels.data());
        c.pngPalette = widenDac(picture.dac);
    }
    if (isOutputOpen(c.gifFile) && isGifPicture(pass, c.passes)) {
        addGifPicture(c, picture);
    }
    if (isOutputOpen(c.ppmFile)) {
        shapePicture(picture.pixels, c.aspect, c.shaped.data());
        addPpmImage(c.ppm, c.shaped.data(), widenDac(picture.dac));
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

// A closed descriptor 0, 1 or 2 would be the first one a later open()
// returns: the banner, or an error, would then be written into an output.
// Each closed one gets a descriptor that refuses writes (EBADF), so that a
// closed standard output still fails the banner (status 255). The result is
// false when none can be had.
bool holdStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor is this one, as those below it are open.
        if (::open("/dev/null", O_RDONLY) == fd) {
            continue;
        }
        // Without /dev/null, the read end of a pipe refuses writes too.
        int ends[2];
        if (::pipe(ends) != 0 || ends[0] != fd) {
            return false;
        }
        ::close(ends[1]);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!holdStandardDescriptors()) {
        return 255;
    }
    CaptureOptions options;
    std::string error;
    if (!parseCaptureOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "dodeca-capture: %s (%s)\n", error.c_str(), captureUsage);
        return 2;
    }
    // A closed pipe on standard output, or on an output written directly,
    // must fail the write (status 255, as for the banner), not kill the tool
    // with its outputs half made.
    std::signal(SIGPIPE, SIG_IGN);
    if (options.help || options.version) {
        // The help and the version are all that is asked for, so a failure
        // to write them is the run's failure, reported as the banner's is.
        const bool written = options.help ? std::fputs(captureHelp, stdout) >= 0
                                          : std::printf("dodeca-capture %s\n", DODECA_VERSION) >= 0;
        return written && std::fflush(stdout) == 0 ? 0 : 255;
    }

    // A run ended by a signal leaves no temporary file behind.
    removeTemporaryFilesOnSignal();

    // Every output is opened before the run, so that a name that cannot be
    // written, or replaced, fails at once rather than after a long run.
    Capture& c = capture;
    c.passes = options.passes;
    c.aspect = options.aspect;
    OutputFile vram;
    OutputFile dac;
    OutputFile png;
    // In the order in which they are put in place.
    OutputFile* const outputs[] = {&c.raw, &vram, &dac, &png, &c.gifFile, &c.ppmFile};
    const std::string* const paths[] = {&options.rawPath, &options.vramPath, &options.dacPath,
                                        &options.pngPath, &options.gifPath,  &options.ppmPath};
    for (size_t i = 0; i < sizeof outputs / sizeof outputs[0]; ++i) {
        if (!paths[i]->empty() && !openOutput(*outputs[i], *paths[i], error)) {
            reportError(error);
            return 2;
        }
    }
    // The banner must not land in an output written to standard output, where
    // it would spoil a PNG or a GIF: it goes to standard error instead. One
    // output at most may be standard output, or two would be mixed in it.
    int onStandardOutput = 0;
    for (const OutputFile* output : outputs) {
        if (isOutputOpen(*output) && isStandardOutput(*output) && ++onStandardOutput == 2) {
            reportError("standard output is given for two outputs ('" + output->path + "' is the second)");
            return 2;
        }
    }
    if (onStandardOutput != 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        reportError(std::string("cannot send the banner to standard error: ") + std::strerror(errno));
        return 2;
    }
    const PictureShape shape = pictureShape(options.aspect);
    const size_t shapedBytes = size_t{shape.width} * shape.height;
    if (isOutputOpen(png)) {
        c.wantPng = true;
        c.pngPass = options.frame;
        c.pngPixels.resize(shapedBytes);
    }
    if (isOutputOpen(c.gifFile) || isOutputOpen(c.ppmFile)) {
        c.shaped.resize(shapedBytes);
    }
    if (isOutputOpen(c.gifFile)) {
        startGifStream(c.gif, c.gifFile, shape.width, shape.height);
    }
    if (isOutputOpen(c.ppmFile)) {
        startPpmStream(c.ppm, c.ppmFile, shape.width, shape.height);
    }

    resetEmulatedVga();
    setKeyWaitingHook(keyAtEndOfLastPass, &c);
    const int16_t result = runDemo();
    setKeyWaitingHook(nullptr, nullptr);

    writeOutput(vram, c.planes, sizeof c.planes);
    writeOutput(dac, c.dac, sizeof c.dac);
    if (isOutputOpen(png) &&
        !writeIndexedPng(png, c.pngPixels.data(), shape.width, shape.height, c.pngPalette, error)) {
        recordOutputFailure(png, error);
    }
    if (isOutputOpen(c.gifFile) && (!c.gifError.empty() || !finishGifStream(c.gif, c.gifError))) {
        recordOutputFailure(c.gifFile, c.gifError);
    }
    if (!publishOutputs(outputs, sizeof outputs / sizeof outputs[0], error)) {
        reportError(error);
        return 2;
    }
    return static_cast<uint8_t>(result);
}
