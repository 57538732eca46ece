#include "dodeca/terminal/terminal_front_end.h"

#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dodeca/terminal/half_block.h"
#include "dodeca/terminal/terminal_mode.h"
#include "dodeca/terminal/terminal_palette.h"
#include "dodeca/terminal/tty_session.h"
#include "host/console.h"
#include "host/emulated_vga.h"
#include "platform/vga_registers.h"

namespace {

struct PictureSlot {
    uint8_t pixels[picturePixels];
    uint8_t dac[256][3];
};

struct TerminalFrontEnd {
    std::mutex lock;
    std::condition_variable changed;
    bool pictureWaiting = false;
    bool stopping = false;
    PictureSlot waiting;
    TerminalMode mode;
    std::thread drawer;
};

TerminalFrontEnd* frontEnd = nullptr;
char failureReason[80];

// Read the locale's character set as the user's environment (LC_ALL,
// LC_CTYPE, LANG) makes it, empty when that locale cannot be had (not
// installed, say), which leaves the C library in the C locale. The
// program's own locale is put back: nothing else of it depends on the
// character set.
std::string readLocaleCodeset()
{
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    std::string codeset;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        codeset = nl_langinfo(CODESET);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return codeset;
}

void takePicture(const VgaPicture& picture, void* context)
{
    TerminalFrontEnd& f = *static_cast<TerminalFrontEnd*>(context);
    {
        const std::lock_guard<std::mutex> guard(f.lock);
        std::memcpy(f.waiting.pixels, picture.pixels, sizeof f.waiting.pixels);
        std::memcpy(f.waiting.dac, picture.dac, sizeof f.waiting.dac);
        f.pictureWaiting = true;
    }
    f.changed.notify_one();
}

struct Drawing {
    VgaPicture picture;
    TerminalMode mode;
    TerminalPalette palette;
    TerminalLayout layout;
    std::vector<CellColours> cells;
    std::vector<CellColours> shown;
    bool hasShown = false;
    bool terminalFailed = false;
    std::string text;
};

void drawPicture(Drawing& d)
{
    uint16_t columns = 80;
    uint16_t rows = 24;
    readTerminalSize(columns, rows);
    const TerminalLayout layout = fitTerminalPicture(columns, rows, d.mode.cells);
    d.text.clear();
    if (takeRedrawRequest()) {
        d.hasShown = false;
    }
    if (!d.hasShown || !(layout == d.layout)) {
        // After a new size, or a screen set up again after a stop, the old
        // picture goes, all of it.
        d.layout = layout;
        d.hasShown = false;
        d.text += "\x1B[0m\x1B[2J";
    }
    const size_t count = size_t{layout.columns} * layout.rows;
    d.cells.resize(count);
    updateTerminalPalette(d.palette, d.picture.dac);
    sampleCells(d.picture, d.palette.colours, layout, d.mode.cells, d.cells.data());
    appendCellUpdates(d.cells.data(), d.hasShown ? d.shown.data() : nullptr, layout, d.mode, d.text);
    switch (writeFrame(d.text.data(), d.text.size())) {
    case FrameWrite::written: break;
    case FrameWrite::abandoned: d.hasShown = false; return;
    case FrameWrite::failed: d.terminalFailed = true; return;
    }
    d.shown.swap(d.cells);
    d.hasShown = true;
}

void runDrawer(TerminalFrontEnd& f)
{
    acceptSessionSignals();
    writeSessionStart();
    auto drawing = std::make_unique<Drawing>();
    Drawing& d = *drawing;
    d.mode = f.mode;
    d.palette.mode = f.mode.colours;
    std::unique_lock<std::mutex> guard(f.lock);
    for (;;) {
        f.changed.wait(guard, [&f] { return f.pictureWaiting || f.stopping; });
        if (f.stopping) {
            break;
        }
        std::memcpy(d.picture.pixels, f.waiting.pixels, sizeof d.picture.pixels);
        std::memcpy(d.picture.dac, f.waiting.dac, sizeof d.picture.dac);
        f.pictureWaiting = false;
        guard.unlock();
        followForeground();
        if (!d.terminalFailed) {
            drawPicture(d);
        }
        guard.lock();
    }
    guard.unlock();
    restoreTtySession();
}

bool isByteWaiting(void*)
{
    return isInputWaiting();
}

void followMode(uint8_t mode, void*)
{
    if (mode == modeText80x25) {
        stopTerminalFrontEnd();
    }
}

} // namespace

bool startTerminalFrontEnd()
{
    failureReason[0] = '\0';
    if (isatty(STDOUT_FILENO) == 0) {
        std::snprintf(failureReason, sizeof failureReason, "standard output is not a terminal");
        return false;
    }
    if (isatty(STDIN_FILENO) == 0) {
        std::snprintf(failureReason, sizeof failureReason, "standard input is not a terminal");
        return false;
    }
    // TERM is checked before the session is entered, so the terminal is left
    // as it is.
    const char* term = std::getenv("TERM");
    if (!canDrawOnTerm(term)) {
        std::snprintf(failureReason, sizeof failureReason, "the terminal (%s) cannot show a picture",
                      term == nullptr   ? "TERM unset"
                      : term[0] == '\0' ? "TERM empty"
                                        : "TERM=dumb");
        return false;
    }
    const TerminalMode mode = chooseTerminalMode(std::getenv("COLORTERM"), readLocaleCodeset().c_str());
    if (!enterTtySession()) {
        std::snprintf(failureReason, sizeof failureReason, "standard input is not a terminal");
        return false;
    }
    frontEnd = new TerminalFrontEnd;
    TerminalFrontEnd& f = *frontEnd;
    f.mode = mode;
    f.drawer = std::thread(runDrawer, std::ref(f));
    setPictureHook(takePicture, &f);
    setModeHook(followMode, &f);
    setKeyWaitingHook(isByteWaiting, &f);
    return true;
}

void stopTerminalFrontEnd()
{
    if (frontEnd == nullptr) {
        return;
    }
    TerminalFrontEnd* f = frontEnd;
    frontEnd = nullptr;
    // Nothing of the adapter's reaches the state once it is freed.
    setPictureHook(nullptr, nullptr);
    setModeHook(nullptr, nullptr);
    setKeyWaitingHook(nullptr, nullptr);
    {
        const std::lock_guard<std::mutex> guard(f->lock);
        f->stopping = true;
    }
    f->changed.notify_one();
    f->drawer.join();
    leaveTtySession();
    delete f;
}

const char* terminalFailure()
{
    return failureReason;
}
