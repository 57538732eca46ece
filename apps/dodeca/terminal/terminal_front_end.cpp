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
#include "dodeca/terminal/picture_pacing.h"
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
// The queries are short: a terminal that does not take them in this long
// is not reading.
constexpr int32_t queryWriteMilliseconds = 1000;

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
    uint32_t kittyImage = 1; // the image the next picture is sent as: 1 and 2 in turn
    // The picture's text being written, as the terminal takes it.
    bool writing = false;
    FrameOutput frame;
    bool frameAsks = false; // it ends with a device attributes request
    // The input: the terminal's answers and the keys among them. It is read
    // while an answer may come: for the whole run with pixels, and with
    // cells until the answers to the queries are in.
    bool readsInput = true;
    bool inputClosed = false;
    ReplyScanner scanner;
    HeldKeys keys;
    // Where the terminal answered the queries, each picture is followed by
    // a request for the device attributes, and the pictures are paced on
    // the answers (picture_pacing.h), in cells as in pixels.
    bool answersPictures = false;
    PicturePacing pacing;
    // The requests (the queries' one too) whose text the terminal has been
    // given, and the time their answers took. At the end, the answers still
    // owed are waited for as long as the link has shown it needs, so that
    // they do not reach the shell.
    AnswerTimes answerTimes;
};

uint32_t countAnswers(const Drawing& d)
{
    return d.scanner.replies.deviceAttributes;
}

// The answers the terminal owes. A picture's request is owed once the
// terminal has been given all of it: one still in the picture that a
// stalled terminal has not taken never goes.
uint32_t countOwed(const Drawing& d)
{
    return countOwedAnswers(d.answerTimes, countAnswers(d));
}

// Tell the session what a signal's restoring is to wait for.
void publishOwed(const Drawing& d)
{
    setAnswersOwed(countOwed(d), measureAnswerWait(d.answerTimes));
}

bool isStopping(TerminalFrontEnd& f)
{
    const std::lock_guard<std::mutex> guard(f.lock);
    return f.stopping;
}

// Take what a wait brought: the input read (or, when it waited on the input
// and none came, the time that passed without it), and the wake-up.
void takeInput(TerminalFrontEnd& f, Drawing& d, const InputWait& wait, const uint8_t* bytes)
{
    const int64_t now = readMilliseconds();
    if (wait.count > 0) {
        scanTerminalInput(d.scanner, bytes, wait.count, now, d.keys);
    } else if (d.readsInput) {
        expireHeldInput(d.scanner, now, d.keys);
    }
    if (wait.closed) {
        // The end of the input ends the run, as a key does.
        d.inputClosed = true;
        giveUpHeldInput(d.scanner, d.keys);
    }
    notePictureAnswers(d.pacing, d.answerTimes, countAnswers(d), now);
    publishOwed(d);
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

// Wait until the terminal has answered the device attributes `count`
// times, or for `milliseconds`, or (with `wakeFile`) until the run ends;
// the result is whether it did.
bool waitForAnswers(TerminalFrontEnd& f, Drawing& d, uint32_t count, int milliseconds, int wakeFile)
{
    const int64_t deadline = readMilliseconds() + milliseconds;
    uint8_t bytes[4096];
    while (countAnswers(d) < count && !d.inputClosed && isSessionShown() &&
           (wakeFile < 0 || !isStopping(f))) {
        const int left = measureRemaining(deadline);
        if (left == 0) {
            break;
        }
        const InputWait wait = waitForTerminal(wakeFile, true, false, left, bytes, sizeof bytes);
        takeInput(f, d, wait, bytes);
    }
    return countAnswers(d) >= count;
}

// Read all that waits on the input, and what more comes of a sequence held,
// until nothing is held (heldInputMilliseconds after its last byte), for
// `milliseconds` at most.
void readRemainingInput(TerminalFrontEnd& f, Drawing& d, int milliseconds)
{
    const int64_t deadline = readMilliseconds() + milliseconds;
    uint8_t bytes[4096];
    while (!d.inputClosed && isSessionShown()) {
        const int64_t now = readMilliseconds();
        const int64_t heldUntil = d.scanner.lastInputAt + heldInputMilliseconds;
        const int64_t until = !isInputHeld(d.scanner) ? now : heldUntil < deadline ? heldUntil : deadline;
        const InputWait wait = waitForTerminal(-1, true, false, measureRemaining(until), bytes, sizeof bytes);
        takeInput(f, d, wait, bytes);
        if ((wait.count == 0 && !isInputHeld(d.scanner)) || readMilliseconds() >= deadline) {
            break;
        }
    }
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
    setAnswersOwed(1, measureAnswerWait(d.answerTimes));
    writeToTerminal(terminalQueries, sizeof terminalQueries - 1, queryWriteMilliseconds);
    noteRequestSent(d.answerTimes, readMilliseconds());
    d.answersPictures = waitForAnswers(f, d, 1, answerWaitMilliseconds, f.wakeRead);
    takeStartCellSize(d);
    if (f.requested != TerminalOutput::automatic) {
        return f.requested;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    measurePixelArea(d, TerminalOutput::sixel, width, height);
    return chooseTerminalOutput(d.scanner.replies, width, height);
}

// Start the text of a picture in cells: only the cells that changed.
void composeCells(Drawing& d)
{
    uint16_t columns = 80;
    uint16_t rows = 24;
    readTerminalSize(columns, rows);
    const TerminalLayout layout = fitTerminalPicture(columns, rows, d.mode.cells);
    d.text.clear();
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
    d.frameAsks = d.answersPictures;
    if (d.frameAsks) {
        d.text += "\x1B[c";
    }
    d.writing = true;
}

// Start the text of a picture in sixel or kitty's graphics, with the
// request that paces the pictures.
void composePixels(Drawing& d)
{
    const TerminalSize before = d.size;
    readPixelSize(d);
    const bool resized = d.size.columns != before.columns || d.size.rows != before.rows ||
                         d.size.pixelWidth != before.pixelWidth || d.size.pixelHeight != before.pixelHeight;
    uint32_t width = 0;
    uint32_t height = 0;
    measurePixelArea(d, d.output, width, height);
    // Centred in the text area (for sixel less its last row), not in the
    // largest picture the terminal takes, which bounds only the scale.
    const PixelLayout layout = fitPixelPicture(
        width, height, uint32_t{d.size.columns} * d.cellWidth,
        (d.output == TerminalOutput::sixel && d.size.rows > 1 ? d.size.rows - 1u : d.size.rows) *
            uint32_t{d.cellHeight},
        d.cellWidth, d.cellHeight);
    d.text.clear();
    // A smaller picture, or one elsewhere, would leave the old one's edges.
    const bool clears = !d.hasShown || !(layout == d.pixelLayout);
    d.pixelLayout = layout;
    d.hasShown = d.hasShown && !clears;
    char move[32];
    const int moveLength = std::snprintf(move, sizeof move, "%s\x1B[%u;%uH", clears ? "\x1B[0m\x1B[2J" : "",
                                         layout.row + 1u, layout.column + 1u);
    if (d.output == TerminalOutput::sixel) {
        d.text.append(move, static_cast<size_t>(moveLength));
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
        // The picture goes to the terminal first, as an image of its own;
        // then it takes the old one's place in a synchronized update, short
        // enough to come in one read over any link: a terminal that waits
        // for the end of an update no longer than it likes shows nothing of
        // one that is still coming.
        const uint32_t old = d.kittyImage == 1 ? 2 : 1;
        if (!appendKittyPicture(d.picture, rgb, layout.scale, d.kittyImage, d.kitty, d.text)) {
            return;
        }
        d.text += "\x1B[?2026h";
        d.text.append(move, static_cast<size_t>(moveLength));
        appendKittyShow(d.kittyImage, layout.offsetX, layout.offsetY, old, d.text);
        d.text += "\x1B[?2026l";
    }
    d.frameAsks = d.answersPictures;
    if (d.frameAsks) {
        d.text += "\x1B[c";
    }
    d.writing = true;
}

// The terminal has taken all of the picture.
void finishFrame(Drawing& d)
{
    d.writing = false;
    d.hasShown = true;
    if (d.output == TerminalOutput::kitty) {
        d.kittyImage = d.kittyImage == 1 ? 2 : 1;
    }
    if (d.output == TerminalOutput::blocks) {
        d.shown.swap(d.cells);
    }
    if (d.frameAsks) {
        noteRequestSent(d.answerTimes, readMilliseconds());
    }
}

// Write what the terminal takes now of the picture.
void writeMore(Drawing& d)
{
    switch (continueFrame(d.frame)) {
    case FrameWrite::written: finishFrame(d); break;
    case FrameWrite::unfinished: break;
    case FrameWrite::abandoned:
        d.writing = false;
        d.hasShown = false;
        break;
    case FrameWrite::failed:
        d.writing = false;
        d.terminalFailed = true;
        break;
    }
    publishOwed(d);
}

void drawPicture(Drawing& d)
{
    if (takeRedrawRequest()) {
        // After a stop the screen's restoring has read what was owed, or it
        // went to the shell.
        d.hasShown = false;
        forgetOwedAnswers(d.answerTimes, countAnswers(d));
    }
    if (d.output == TerminalOutput::blocks) {
        composeCells(d);
    } else {
        composePixels(d);
    }
    if (d.writing) {
        d.frame = startFrame(d.text.data(), d.text.size());
        writeMore(d);
    }
}

// Say whether the next picture may be drawn now; an answer owed too long is
// given up as lost first (to the shell while the screen was its, say), so
// that it does not stop the pictures.
bool isPictureDue(Drawing& d)
{
    if (!d.answersPictures) {
        return true;
    }
    while (!mayDrawPicture(d.pacing, d.answerTimes, countAnswers(d)) &&
           measureUntilAnswerLost(d.pacing, d.answerTimes, countAnswers(d), readMilliseconds()) == 0) {
        loseOldestAnswer(d.answerTimes, countAnswers(d));
    }
    return mayDrawPicture(d.pacing, d.answerTimes, countAnswers(d));
}

// Cells that are not paced (the terminal answered nothing at the start)
// read the input only while an answer to the queries is owed: then the keys
// stay on the tty, for the adapter's key test and the shell.
void followInput(TerminalFrontEnd& f, Drawing& d)
{
    if (d.readsInput && d.output == TerminalOutput::blocks && !d.answersPictures && countOwed(d) == 0 &&
        !isInputHeld(d.scanner)) {
        d.readsInput = false;
        f.drawerReadsInput = false;
    }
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
    d.readsInput = d.readsInput && !d.inputClosed;
    uint8_t bytes[4096];
    for (;;) {
        followInput(f, d);
        bool waiting = false;
        {
            const std::lock_guard<std::mutex> guard(f.lock);
            if (f.stopping) {
                break;
            }
            waiting = f.pictureWaiting;
        }
        if (waiting && !d.writing && isPictureDue(d)) {
            {
                const std::lock_guard<std::mutex> guard(f.lock);
                std::memcpy(d.picture.pixels, f.waiting.pixels, sizeof d.picture.pixels);
                std::memcpy(d.picture.dac, f.waiting.dac, sizeof d.picture.dac);
                f.pictureWaiting = false;
            }
            followForeground();
            if (!d.terminalFailed) {
                drawPicture(d);
            }
            continue;
        }
        // Wait for what comes first: a picture or the end, the input, room
        // for the rest of the picture, the time to give up what is held of
        // the input or the picture's answer.
        int timeout = -1;
        if (d.readsInput && isInputHeld(d.scanner)) {
            timeout = measureRemaining(d.scanner.lastInputAt + heldInputMilliseconds);
        }
        if (waiting && !d.writing && d.answersPictures) {
            const int64_t left =
                measureUntilAnswerLost(d.pacing, d.answerTimes, countAnswers(d), readMilliseconds());
            if (left >= 0 && (timeout < 0 || left < timeout)) {
                timeout = static_cast<int>(left);
            }
        }
        const InputWait wait =
            waitForTerminal(f.wakeRead, d.readsInput, d.writing, timeout, bytes, sizeof bytes);
        takeInput(f, d, wait, bytes);
        d.readsInput = d.readsInput && !d.inputClosed;
        if (d.writing && wait.writable) {
            writeMore(d);
        }
    }
    // What the terminal has not been given of the picture never goes, nor
    // does its request.
    d.writing = false;
    if (d.readsInput) {
        const int32_t wait = measureAnswerWait(d.answerTimes);
        waitForAnswers(f, d, d.answerTimes.requests, wait, -1);
        readRemainingInput(f, d, wait);
    }
    setAnswersOwed(0, 0);
    giveUpHeldInput(d.scanner, d.keys);
    restoreTtySession(d.keys.bytes, d.keys.count, d.readsInput);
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
