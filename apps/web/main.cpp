// This is dodeca in a web browser: the demo on the emulated adapter,
// compiled to WebAssembly. The adapter's clock is virtual, one retrace after
// another, and held to the page's performance.now() at mode 13h's dot rate:
// its retrace wait sleeps (giving the browser its event loop back) until
// that moment, or returns at once when it is already past, so every pass
// that is due runs, however late the browser wakes it. The page keeps the
// last few pictures and puts on its canvas, once an animation frame, the one
// that was on the adapter's display at that frame's time (index.html). A key
// press or a click on the page is the waiting key.
// After the end the page may start the demo again, as a new run from its
// set-up.

#include <emscripten.h>

#include <cstdint>

#include "host/console.h"
#include "host/dac_colour.h"
#include "host/emulated_vga.h"
#include "platform/entry.h"
#include "raster/fill_span.h"
#include "raster/fill_triangle.h"
#include "vga/page.h"

// The page's side of these calls is in index.html.
EM_JS(void, showTextMode, (), { Module.onTextMode(); });
EM_JS(void, showDemoEnd, (int status), { Module.onDemoEnd(status); });
// This sleeps until performance.now() reaches dueMilliseconds, or sooner if
// the page finds the time has come first (at an animation frame), and not
// while the page is hidden. It gives the milliseconds the page was hidden
// during the sleep.
EM_JS(double, waitForPage, (double dueMilliseconds),
      { return Asyncify.handleSleep(function(wakeUp) { Module.sleepUntil(dueMilliseconds, wakeUp); }); });
EM_JS(bool, isPageHidden, (), { return document.visibilityState == "hidden"; });

namespace {

// Mode 13h's 25.175 MHz dot clock gives this many dots a millisecond.
constexpr double dotsPerMillisecond = dotsPerSecond / 1000.0;
// A run of passes that are all due already still gives the browser its
// event loop back this often, so that a machine too slow for the demo keeps
// a live page.
constexpr double longestRunMilliseconds = 8;
// When the demo is further behind the page's clock than this (the browser
// stopped the page, or a debugger did), the clock skips what was missed
// instead of running it all in one burst.
constexpr double longestLateMilliseconds = 250;

// performance.now() at the adapter's dot 0. It moves forward by the time the
// page was hidden and by any time skipped, so the adapter's dots are the
// demo's own time.
double clockStart = 0;
uint32_t keyTests = 0;
bool keyPressed = false;
// This counts the time spent computing rather than waiting for the retrace,
// for the figures in docs/web.md.
double workMilliseconds = 0;
double lastWake = 0;
double lastYield = 0;

double pageTimeOfDot(uint64_t dot)
{
    return clockStart + static_cast<double>(dot) / dotsPerMillisecond;
}

void sleepUntilPageDot(uint64_t dot, void*)
{
    double now = emscripten_get_now();
    const double due = pageTimeOfDot(dot);
    workMilliseconds += now - lastWake;
    if (due > now || now - lastYield > longestRunMilliseconds || isPageHidden()) {
        clockStart += waitForPage(due);
        now = emscripten_get_now();
        lastYield = now;
    }
    const double late = now - pageTimeOfDot(dot);
    if (late > longestLateMilliseconds) {
        clockStart += late;
    }
    lastWake = now;
}

// The last few pictures the display took, each with its retrace dot: an
// animation frame shows the one of its own time, which is one of these as
// long as the frames come less than this many retraces apart.
constexpr uint32_t keptPictures = 4;
VgaPicture pictures[keptPictures];
uint32_t pictureNumber = 0;
// This holds the chosen picture in the canvas's byte order, R, G, B, A a
// pixel; the page converts a picture only when the choice moves on.
uint32_t pictureRgba[picturePixels];
uint32_t chosenPicture = 0;
uint32_t convertedPicture = 0;

const VgaPicture& keptPicture(uint32_t number)
{
    return pictures[number % keptPictures];
}

void takePicture(const VgaPicture& picture, void*)
{
    ++pictureNumber;
    pictures[pictureNumber % keptPictures] = picture;
}

void convertPicture(const VgaPicture& picture)
{
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t rgb = dacEntryColour(picture.dac[i]);
        // Turn 0xRRGGBB into the little-endian bytes R, G, B, A.
        palette[i] = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    }
    for (uint32_t i = 0; i < picturePixels; ++i) {
        pictureRgba[i] = palette[picture.pixels[i]];
    }
}

bool isPagesKeyWaiting(void*)
{
    ++keyTests;
    return keyPressed;
}

void endPage(void*)
{
    showTextMode();
}

FrontEnd hooks{takePicture, isPagesKeyWaiting, endPage, nullptr};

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
    chosenPicture = 0;
    convertedPicture = 0;
    keyTests = 0;
    keyPressed = false;
    workMilliseconds = 0;
    resetEmulatedVga();
    clockStart = emscripten_get_now();
    lastWake = clockStart;
    lastYield = clockStart;
    // No reading of the page's clock: the adapter's time moves only from one
    // status change to the next, and the sleep holds it to the page.
    setVgaClock(VgaClock{nullptr, sleepUntilPageDot, nullptr});
    installFrontEnd(hooks);
    const auto status = static_cast<uint8_t>(runDemo());
    showDemoEnd(status);
    return status;
}

} // namespace

extern "C" {

// Choose the picture to show at the page's time `frameMilliseconds`: the
// latest one taken by then, or the oldest kept if every one is later. Its
// number is returned, 0 before the first.
EMSCRIPTEN_KEEPALIVE uint32_t dodecaChoosePicture(double frameMilliseconds)
{
    if (pictureNumber == 0) {
        return 0;
    }
    const double frameDot = (frameMilliseconds - clockStart) * dotsPerMillisecond;
    const uint32_t oldest = pictureNumber > keptPictures ? pictureNumber - keptPictures + 1 : 1;
    uint32_t number = pictureNumber;
    while (number > oldest && static_cast<double>(keptPicture(number).retraceDot) > frameDot) {
        --number;
    }
    chosenPicture = number;
    return number;
}

// Return the chosen picture as RGBA, 320 by 200.
EMSCRIPTEN_KEEPALIVE const uint32_t* dodecaPicture()
{
    if (convertedPicture != chosenPicture && chosenPicture != 0) {
        convertPicture(keptPicture(chosenPicture));
        convertedPicture = chosenPicture;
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
