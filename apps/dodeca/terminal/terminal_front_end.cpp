#include "dodeca/terminal/terminal_front_end.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dodeca/terminal/half_block.h"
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
    std::thread drawer;
};

TerminalFrontEnd* frontEnd = nullptr;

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
    const TerminalLayout layout = fitTerminalPicture(columns, rows);
    d.text.clear();
    if (takeRedrawRequest()) {
        d.hasShown = false;
    }
    if (!d.hasShown || !(layout == d.layout)) {
        // A new size, or a screen set up again after a stop: the old
        // picture goes, all of it.
        d.layout = layout;
        d.hasShown = false;
        d.text += "\x1B[0m\x1B[2J";
    }
    const size_t count = size_t{layout.columns} * layout.rows;
    d.cells.resize(count);
    sampleCells(d.picture, layout, d.cells.data());
    appendCellUpdates(d.cells.data(), d.hasShown ? d.shown.data() : nullptr, layout, d.text);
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
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0 || !enterTtySession()) {
        return false;
    }
    frontEnd = new TerminalFrontEnd;
    TerminalFrontEnd& f = *frontEnd;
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
