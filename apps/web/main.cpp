// This is dodeca in a web browser: the demo on the emulated adapter,
// compiled to WebAssembly. The adapter's clock is the page's
// performance.now() at mode 13h's dot rate, and its retrace wait sleeps
// (giving the browser its event loop back) until the status changes; each
// picture the display takes is widened into RGBA for the page, which puts
// the latest one on its canvas from requestAnimationFrame (index.html). A
// key press or a click on the page is the waiting key. After the end the
// page may start the demo again, as a new run from its set-up.

#include <emscripten.h>

#include <cstdint>

#include "host/console.h"
#include "host/dac_colour.h"
#include "host/emulated_vga.h"
#include "platform/entry.h"
#include "platform/vga_registers.h"
#include "raster/fill_span.h"
#include "raster/fill_triangle.h"
#include "vga/page.h"

// The page's side of these calls is in index.html.
EM_JS(void, showTextMode, (), { Module.onTextMode(); });
EM_JS(void, showDemoEnd, (int status), { Module.onDemoEnd(status); });

namespace {

// Mode 13h's 25.175 MHz dot clock gives this many dots a millisecond.
constexpr double dotsPerMillisecond = dotsPerSecond / 1000.0;

double clockStart = 0;
// This holds the latest picture in the canvas's byte order, R, G, B, A a
// pixel; the number goes up with each picture, so the page redraws only a
// new one.
uint32_t pictureRgba[picturePixels];
uint32_t pictureNumber = 0;
uint32_t keyTests = 0;
bool keyPressed = false;
// This counts the time spent computing rather than waiting for the retrace,
// for the figures in docs/web.md.
double workMilliseconds = 0;
double lastWake = 0;

uint64_t readPageDots(void*)
{
    return static_cast<uint64_t>((emscripten_get_now() - clockStart) * dotsPerMillisecond);
}

void sleepUntilPageDot(uint64_t dot, void* context)
{
    const uint64_t now = readPageDots(context);
    if (dot <= now) {
        return;
    }
    workMilliseconds += emscripten_get_now() - lastWake;
    // The sleep is in whole milliseconds, rounded down: the adapter moves its
    // clock to the change itself, and a browser stretches a wait that is
    // short already (nested timers run 4 ms late), so what is left of a
    // millisecond is not waited for.
    const auto milliseconds = static_cast<unsigned>(static_cast<double>(dot - now) / dotsPerMillisecond);
    if (milliseconds > 0) {
        emscripten_sleep(milliseconds);
    }
    lastWake = emscripten_get_now();
}

// Only the indices and the DAC are kept at the retrace; the page asks for
// the RGBA when it draws, at most once a display frame and never while the
// page is hidden.
VgaPicture latestPicture;
uint32_t convertedPicture = 0;

void takePicture(const VgaPicture& picture, void*)
{
    latestPicture = picture;
    ++pictureNumber;
}

void convertLatestPicture()
{
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t rgb = dacEntryColour(latestPicture.dac[i]);
        // Turn 0xRRGGBB into the little-endian bytes R, G, B, A.
        palette[i] = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    }
    for (uint32_t i = 0; i < picturePixels; ++i) {
        pictureRgba[i] = palette[latestPicture.pixels[i]];
    }
    convertedPicture = pictureNumber;
}

void noteMode(uint8_t mode, void*)
{
    if (mode == modeText80x25) {
        showTextMode();
    }
}

bool isPagesKeyWaiting(void*)
{
    ++keyTests;
    return keyPressed;
}

// A run starts from the state that a fresh load of the program gives. The
// driver's own objects live in runDemo's frame and are made anew, but
// drawPage is a global that the previous run left on whichever page its
// last pass toggled to, and the rasterizer keeps statics; the adapter, the
// clock and the counts the page reads start over too, so that a second run
// counts its passes from 0 and draws the pictures of a first one.
uint8_t runOnce()
{
    drawPage = firstPage;
    fillColour = 1;
    fillPage = 0;
    halfTriangle = HalfTriangle{0, 0, 0, 0, 0};
    pictureNumber = 0;
    convertedPicture = 0;
    keyTests = 0;
    keyPressed = false;
    workMilliseconds = 0;
    resetEmulatedVga();
    clockStart = emscripten_get_now();
    lastWake = clockStart;
    setVgaClock(VgaClock{readPageDots, sleepUntilPageDot, nullptr});
    setPictureHook(takePicture, nullptr);
    setModeHook(noteMode, nullptr);
    setKeyWaitingHook(isPagesKeyWaiting, nullptr);
    const auto status = static_cast<uint8_t>(runDemo());
    showDemoEnd(status);
    return status;
}

} // namespace

extern "C" {

// Return the latest picture as RGBA, 320 by 200.
EMSCRIPTEN_KEEPALIVE const uint32_t* dodecaPicture()
{
    if (convertedPicture != pictureNumber) {
        convertLatestPicture();
    }
    return pictureRgba;
}

EMSCRIPTEN_KEEPALIVE uint32_t dodecaPictureNumber()
{
    return pictureNumber;
}

// The driver tests the key once a pass, so the key tests count the passes
// run so far.
EMSCRIPTEN_KEEPALIVE uint32_t dodecaPasses()
{
    return keyTests;
}

EMSCRIPTEN_KEEPALIVE double dodecaWorkMilliseconds()
{
    return workMilliseconds;
}

EMSCRIPTEN_KEEPALIVE void dodecaPressKey()
{
    keyPressed = true;
}

// Start a new run once the last one has ended (the page calls this only
// then: a run still asleep in its retrace wait would be overwritten). Like
// main, it returns to the page at the first sleep, and the run goes on from
// the browser's event loop.
EMSCRIPTEN_KEEPALIVE void dodecaRunAgain()
{
    runOnce();
}

} // extern "C"

int main()
{
    return runOnce();
}
