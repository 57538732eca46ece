#include "dodeca/terminal/terminal_front_end.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "dodeca/terminal/half_block.h"
#include "dodeca/terminal/kitty_picture.h"
#include "dodeca/terminal/pixel_layout.h"
#include "dodeca/terminal/sixel_picture.h"
#include "dodeca/terminal/terminal_mode.h"
#include "dodeca/terminal/terminal_palette.h"
#include "dodeca/terminal/terminal_replies.h"
#include "dodeca/terminal/tty_session.h"
#include "host/console.h"
#include "host/dac_colour.h"
#include "host/emulated_vga.h"
#include "platform/vga_registers.h"

namespace {

// Every terminal tried answers its device attributes within tens of
// milliseconds, kitty's at start-up the slowest; one that does not answer at
// all costs this once.
constexpr int answerWaitMilliseconds = 2000;
// A picture's answer is waited for no longer than this: one lost (to the
// shell, while the screen was its) does not stop the pictures.
constexpr int pictureAnswerMilliseconds = 1000;
// An Escape key looks like the start of an answer until this long has
// passed without the rest.
constexpr int escapeWaitMilliseconds = 100;
// At the end, the answer to the last picture is waited for this long, so
// that it does not reach the shell.
constexpr int lastAnswerMilliseconds = 500;

// Kitty's graphics query (answered only by a terminal that has the
// protocol), the sixel colour registers and geometry, the text area in
// pixels, and last the device attributes, which every terminal answers:
// once they are in, so is every other answer.
constexpr char terminalQueries[] =
    "\x1B_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\\x1B[?1;1;0S\x1B[?2;1;0S\x1B[14t\x1B[c";

struct PictureSlot {
    uint8_t pixels[picturePixels];
    uint8_t dac[256][3];
};

struct TerminalFrontEnd {
    std::mutex lock;
    bool pictureWaiting = false;
    bool stopping = false;
    PictureSlot waiting;
    TerminalMode mode;
    TerminalOutput requested = TerminalOutput::automatic;
    // A byte on this pipe wakes the drawing thread: a picture waits, or the
    // run ends.
    int wakeRead = -1;
    int wakeWrite = -1;
    // What the drawing thread tells the adapter's key test: a key has been
    // read, and whether standard input is the drawing thread's to read.
    std::atomic<bool> keyHeld{false};
    std::atomic<bool> drawerReadsInput{true};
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

void wakeDrawer(TerminalFrontEnd& f)
{
    const char byte = 0;
    // A full pipe wakes the thread already.
    if (write(f.wakeWrite, &byte, 1) < 0) {
        return;
    }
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
    wakeDrawer(f);
}

int64_t readMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

struct Drawing {
    VgaPicture picture;
    TerminalOutput output = TerminalOutput::blocks;
    std::string text;
    bool hasShown = false;
    bool terminalFailed = false;
    // Cells.
    TerminalMode mode;
    TerminalPalette palette;
    TerminalLayout layout;
    std::vector<CellColours> cells;
    std::vector<CellColours> shown;
    // Pixels.
    PixelLayout pixelLayout{};
    TerminalSize size{};
    uint16_t cellWidth = 10; // when the tty does not say
    uint16_t cellHeight = 20;
    KittyScratch kitty;
    // The input: the terminal's answers and the keys among them.
    bool readsInput = true;
    bool inputClosed = false;
    ReplyScanner scanner;
    HeldKeys keys;
    int64_t pendingSince = 0;
    // A picture is followed by a request for the device attributes; the
    // next is drawn once they are answered, so a terminal slower than the
    // adapter gets fewer pictures rather than a growing queue of them.
    bool answersPictures = false;
    bool answerAwaited = false;
    uint32_t answersBefore = 0;
    int64_t askedAt = 0;
};

void takeInput(TerminalFrontEnd& f, Drawing& d, const InputWait& wait, const uint8_t* bytes)
{
    const int64_t now = readMilliseconds();
    if (wait.count > 0) {
        const bool wasPending = d.scanner.pendingCount > 0;
        scanTerminalInput(d.scanner, bytes, wait.count, d.keys);
        if (!wasPending || d.scanner.pendingCount == 0) {
            d.pendingSince = now;
        }
    } else if (d.scanner.pendingCount > 0 && now - d.pendingSince >= escapeWaitMilliseconds) {
        releasePendingInput(d.scanner, d.keys);
    }
    if (wait.closed) {
        // The end of the input ends the run, as a key does.
        d.inputClosed = true;
        releasePendingInput(d.scanner, d.keys);
    }
    if (d.answerAwaited && d.scanner.replies.deviceAttributes > d.answersBefore) {
        setAnswerAwaited(false);
    }
    if (d.keys.count > 0 || d.inputClosed) {
        f.keyHeld = true;
    }
    if (wait.woken) {
        char drained[64];
        while (read(f.wakeRead, drained, sizeof drained) == sizeof drained) {
        }
    }
}

// The milliseconds left until `deadline`, at least 0.
int measureRemaining(int64_t deadline)
{
    const int64_t left = deadline - readMilliseconds();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Wait until the terminal has answered the device attributes once more
// than `before`, or for `milliseconds`; the result is whether it did.
bool waitForAnswer(TerminalFrontEnd& f, Drawing& d, uint32_t before, int milliseconds)
{
    const int64_t deadline = readMilliseconds() + milliseconds;
    uint8_t bytes[4096];
    while (d.scanner.replies.deviceAttributes <= before && !d.inputClosed && isSessionShown()) {
        const int left = measureRemaining(deadline);
        if (left == 0) {
            break;
        }
        const InputWait wait = waitForInput(f.wakeRead, true, left, bytes, sizeof bytes);
        takeInput(f, d, wait, bytes);
    }
    return d.scanner.replies.deviceAttributes > before;
}

// The pixels a picture may take: the text area, which for sixel leaves out
// the last row (a picture that reaches it scrolls the screen, taking the
// picture up a row) and is no more than the largest sixel picture said.
void measurePixelArea(const Drawing& d, TerminalOutput output, uint32_t& width, uint32_t& height)
{
    width = uint32_t{d.size.columns} * d.cellWidth;
    height = uint32_t{d.size.rows} * d.cellHeight;
    if (output != TerminalOutput::sixel) {
        return;
    }
    height = d.size.rows > 1 ? uint32_t{d.size.rows - 1u} * d.cellHeight : height;
    const TerminalReplies& r = d.scanner.replies;
    if (r.sixelWidth > 0 && r.sixelHeight > 0) {
        width = width < r.sixelWidth ? width : r.sixelWidth;
        height = height < r.sixelHeight ? height : r.sixelHeight;
    }
}

// Read the terminal's size; the cells' size in pixels is the tty's where it
// says (a border the terminal counts in is less than a cell), else what the
// terminal answered at the start.
void readPixelSize(Drawing& d)
{
    TerminalSize size{80, 24, 0, 0};
    readTerminalPixels(size);
    d.size = size;
    if (size.pixelWidth >= size.columns && size.pixelHeight >= size.rows) {
        d.cellWidth = static_cast<uint16_t>(size.pixelWidth / size.columns);
        d.cellHeight = static_cast<uint16_t>(size.pixelHeight / size.rows);
    }
}

void takeStartCellSize(Drawing& d)
{
    readPixelSize(d);
    if (d.size.pixelWidth >= d.size.columns && d.size.pixelHeight >= d.size.rows) {
        return;
    }
    const TerminalReplies& r = d.scanner.replies;
    const uint32_t width = r.windowWidth > 0 ? r.windowWidth : r.sixelWidth;
    const uint32_t height = r.windowHeight > 0 ? r.windowHeight : r.sixelHeight;
    if (width >= d.size.columns && height >= d.size.rows) {
        d.cellWidth = static_cast<uint16_t>(width / d.size.columns);
        d.cellHeight = static_cast<uint16_t>(height / d.size.rows);
    }
}

// Ask the terminal what it can show and choose the output.
TerminalOutput chooseOutput(TerminalFrontEnd& f, Drawing& d)
{
    if (f.requested == TerminalOutput::blocks) {
        return TerminalOutput::blocks;
    }
    setAnswerAwaited(true);
    writeToTerminal(terminalQueries, sizeof terminalQueries - 1);
    d.answersPictures = waitForAnswer(f, d, 0, answerWaitMilliseconds);
    setAnswerAwaited(false);
    takeStartCellSize(d);
    if (f.requested != TerminalOutput::automatic) {
        return f.requested;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    measurePixelArea(d, TerminalOutput::sixel, width, height);
    return chooseTerminalOutput(d.scanner.replies, width, height);
}

void drawCells(Drawing& d)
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

void drawPixels(Drawing& d)
{
    const TerminalSize before = d.size;
    readPixelSize(d);
    const bool resized = d.size.columns != before.columns || d.size.rows != before.rows ||
                         d.size.pixelWidth != before.pixelWidth || d.size.pixelHeight != before.pixelHeight;
    uint32_t width = 0;
    uint32_t height = 0;
    measurePixelArea(d, d.output, width, height);
    const PixelLayout layout = fitPixelPicture(width, height, d.cellWidth, d.cellHeight);
    d.text.clear();
    if (takeRedrawRequest()) {
        d.hasShown = false;
        d.answerAwaited = false;
    }
    if (!d.hasShown || !(layout == d.pixelLayout)) {
        // A smaller picture, or one elsewhere, would leave the old one's
        // edges.
        d.pixelLayout = layout;
        d.hasShown = false;
        d.text += "\x1B[0m\x1B[2J";
    }
    char move[24];
    const int moveLength =
        std::snprintf(move, sizeof move, "\x1B[%u;%uH", layout.row + 1u, layout.column + 1u);
    d.text.append(move, static_cast<size_t>(moveLength));
    if (d.output == TerminalOutput::sixel) {
        appendSixelPicture(d.picture, layout.scale, layout.offsetX, layout.offsetY, d.text);
        // The largest sixel picture may change with the window.
        if (resized && d.answersPictures) {
            d.text += "\x1B[?2;1;0S";
        }
    } else {
        uint32_t rgb[256];
        for (int i = 0; i < 256; ++i) {
            rgb[i] = dacEntryColour(d.picture.dac[i]);
        }
        // Drawn as one: without it the terminal may show a frame between
        // the old picture's going and the new one's coming.
        d.text += "\x1B[?2026h";
        if (!appendKittyPicture(d.picture, rgb, layout.scale, layout.offsetX, layout.offsetY, d.kitty,
                                d.text)) {
            return;
        }
        d.text += "\x1B[?2026l";
    }
    if (d.answersPictures) {
        d.text += "\x1B[c";
        d.answersBefore = d.scanner.replies.deviceAttributes;
        setAnswerAwaited(true);
    }
    switch (writeFrame(d.text.data(), d.text.size())) {
    case FrameWrite::written: break;
    case FrameWrite::abandoned: d.hasShown = false; return;
    case FrameWrite::failed: d.terminalFailed = true; return;
    }
    d.hasShown = true;
    if (d.answersPictures) {
        d.answerAwaited = true;
        d.askedAt = readMilliseconds();
    }
}

bool isAnswered(const Drawing& d)
{
    return !d.answerAwaited || d.scanner.replies.deviceAttributes > d.answersBefore ||
           readMilliseconds() - d.askedAt >= pictureAnswerMilliseconds;
}

void runDrawer(TerminalFrontEnd& f)
{
    acceptSessionSignals();
    writeSessionStart();
    auto drawing = std::make_unique<Drawing>();
    Drawing& d = *drawing;
    d.mode = f.mode;
    d.palette.mode = f.mode.colours;
    d.readsInput = f.requested != TerminalOutput::blocks;
    d.output = chooseOutput(f, d);
    setRestoreKind(d.output == TerminalOutput::sixel ? 1 : d.output == TerminalOutput::kitty ? 2 : 0);
    d.readsInput = d.output != TerminalOutput::blocks && !d.inputClosed;
    f.drawerReadsInput = d.readsInput;
    uint8_t bytes[4096];
    for (;;) {
        int timeout = -1;
        if (d.readsInput && d.scanner.pendingCount > 0) {
            timeout = escapeWaitMilliseconds;
        }
        bool waiting = false;
        {
            const std::lock_guard<std::mutex> guard(f.lock);
            if (f.stopping) {
                break;
            }
            waiting = f.pictureWaiting;
        }
        if (waiting && d.answerAwaited && !isAnswered(d)) {
            const int left = measureRemaining(d.askedAt + pictureAnswerMilliseconds);
            timeout = timeout < 0 || left < timeout ? left : timeout;
        }
        if (!waiting || !isAnswered(d)) {
            const InputWait wait = waitForInput(f.wakeRead, d.readsInput, timeout, bytes, sizeof bytes);
            takeInput(f, d, wait, bytes);
            d.readsInput = d.readsInput && !d.inputClosed;
            continue;
        }
        {
            const std::lock_guard<std::mutex> guard(f.lock);
            std::memcpy(d.picture.pixels, f.waiting.pixels, sizeof d.picture.pixels);
            std::memcpy(d.picture.dac, f.waiting.dac, sizeof d.picture.dac);
            f.pictureWaiting = false;
        }
        followForeground();
        if (d.terminalFailed) {
            continue;
        }
        if (d.output == TerminalOutput::blocks) {
            drawCells(d);
        } else {
            drawPixels(d);
        }
    }
    if (d.readsInput && d.answerAwaited) {
        waitForAnswer(f, d, d.answersBefore, lastAnswerMilliseconds);
    }
    setAnswerAwaited(false);
    releasePendingInput(d.scanner, d.keys);
    restoreTtySession(d.keys.bytes, d.keys.count);
}

bool isByteWaiting(void* context)
{
    const TerminalFrontEnd& f = *static_cast<const TerminalFrontEnd*>(context);
    return f.keyHeld || (!f.drawerReadsInput && isInputWaiting());
}

void followMode(uint8_t mode, void*)
{
    if (mode == modeText80x25) {
        stopTerminalFrontEnd();
    }
}

} // namespace

bool startTerminalFrontEnd(TerminalOutput output)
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
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::snprintf(failureReason, sizeof failureReason, "no pipe could be had (%s)", std::strerror(errno));
        return false;
    }
    if (!enterTtySession()) {
        close(wake[0]);
        close(wake[1]);
        std::snprintf(failureReason, sizeof failureReason, "standard input is not a terminal");
        return false;
    }
    frontEnd = new TerminalFrontEnd;
    TerminalFrontEnd& f = *frontEnd;
    f.mode = mode;
    f.requested = output;
    // Forced cells ask the terminal nothing, and leave the input alone.
    f.drawerReadsInput = output != TerminalOutput::blocks;
    f.wakeRead = wake[0];
    f.wakeWrite = wake[1];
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
    wakeDrawer(*f);
    f->drawer.join();
    leaveTtySession();
    close(f->wakeRead);
    close(f->wakeWrite);
    delete f;
}

const char* terminalFailure()
{
    return failureReason;
}
