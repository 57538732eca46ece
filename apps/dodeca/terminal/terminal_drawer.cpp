#include "dodeca/terminal/terminal_drawer.h"

#include <cstring>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>

#include "dodeca/terminal/picture_outputs.h"
#include "dodeca/terminal/terminal_input.h"
#include "dodeca/terminal/tty_session.h"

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

struct Drawing {
    VgaPicture picture;
    const PictureOutput* output = nullptr;
    TerminalScreen screen;
    TerminalInput input;
    // The picture's text being written, as the terminal takes it.
    std::string text;
    bool writing = false;
    FrameOutput frame;
    bool frameAsks = false; // it ends with a device attributes request
    bool terminalFailed = false;
};

int64_t readMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// The milliseconds left until `deadline`, at least 0.
int countMillisecondsLeft(int64_t deadline)
{
    const int64_t left = deadline - readMilliseconds();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Tell the session what a signal's restoring is to wait for.
void publishOwed(const TerminalInput& input)
{
    setAnswersOwed(countOwed(input), computeAnswerWait(input.answerTimes));
}

bool isStopping(DrawerShared& shared)
{
    const std::lock_guard<std::mutex> guard(shared.lock);
    return shared.stopping;
}

void wakeDrawer(DrawerShared& shared)
{
    const char byte = 0;
    // A full pipe wakes the thread already.
    if (write(shared.wakeWrite, &byte, 1) < 0) {
        return;
    }
}

// Take what a wait brought: the input read (or, when it waited on the input
// and none came, the time that passed without it), and the wake-up.
void takeWait(DrawerShared& shared, TerminalInput& input, const InputWait& wait, const uint8_t* bytes)
{
    takeInput(input, bytes, wait.count, wait.closed, readMilliseconds());
    publishOwed(input);
    if (holdsKey(input)) {
        shared.keyHeld = true;
    }
    if (wait.woken) {
        char drained[64];
        while (read(shared.wakeRead, drained, sizeof drained) == sizeof drained) {
        }
    }
}

// Wait until the terminal has answered the device attributes `count`
// times, or for `milliseconds`, or (with `wakeFile`) until the run ends;
// the result is whether it did.
bool waitForAnswers(DrawerShared& shared, TerminalInput& input, uint32_t count, int milliseconds,
                    int wakeFile)
{
    const int64_t deadline = readMilliseconds() + milliseconds;
    uint8_t bytes[4096];
    while (countAnswers(input) < count && !input.closed && isSessionShown() &&
           (wakeFile < 0 || !isStopping(shared))) {
        const int left = countMillisecondsLeft(deadline);
        if (left == 0) {
            break;
        }
        const InputWait wait = waitForTerminal(wakeFile, true, false, left, bytes, sizeof bytes);
        takeWait(shared, input, wait, bytes);
    }
    return countAnswers(input) >= count;
}

// Read all that waits on the input, and what more comes of a sequence held,
// until nothing is held (heldInputMilliseconds after its last byte), for
// `milliseconds` at most.
void readRemainingInput(DrawerShared& shared, TerminalInput& input, int milliseconds)
{
    const int64_t deadline = readMilliseconds() + milliseconds;
    uint8_t bytes[4096];
    while (!input.closed && isSessionShown()) {
        const int64_t now = readMilliseconds();
        const int64_t heldUntil = input.scanner.lastInputAt + heldInputMilliseconds;
        const int64_t until = !isInputHeld(input.scanner) ? now : heldUntil < deadline ? heldUntil : deadline;
        const InputWait wait =
            waitForTerminal(-1, true, false, countMillisecondsLeft(until), bytes, sizeof bytes);
        takeWait(shared, input, wait, bytes);
        if ((wait.count == 0 && !isInputHeld(input.scanner)) || readMilliseconds() >= deadline) {
            break;
        }
    }
}

// The terminal's size as the tty has it, 80 by 24 cells where it does not
// say.
TerminalSize readTtySize()
{
    TerminalSize size{80, 24, 0, 0};
    readTerminalPixels(size);
    return size;
}

// Ask the terminal what it can show and choose the output.
TerminalOutput chooseOutput(DrawerShared& shared, Drawing& d)
{
    if (shared.requested == TerminalOutput::blocks) {
        return TerminalOutput::blocks;
    }
    TerminalInput& input = d.input;
    setAnswersOwed(1, computeAnswerWait(input.answerTimes));
    writeToTerminal(terminalQueries, sizeof terminalQueries - 1, queryWriteMilliseconds);
    noteRequestSent(input.answerTimes, readMilliseconds());
    input.pacesPictures = waitForAnswers(shared, input, 1, answerWaitMilliseconds, shared.wakeRead);
    const TerminalReplies& r = input.scanner.replies;
    takeStartCellSize(d.screen.pixels, readTtySize(), r);
    if (shared.requested != TerminalOutput::automatic) {
        return shared.requested;
    }
    const PixelRoom room = findSixelRoom(findTextArea(d.screen.pixels), r.sixelWidth, r.sixelHeight);
    return chooseTerminalOutput(r, room.boundWidth, room.boundHeight);
}

// The terminal has taken all of the picture.
void finishFrame(Drawing& d)
{
    d.writing = false;
    d.screen.hasShown = true;
    d.output->finish(d.screen);
    if (d.frameAsks) {
        noteRequestSent(d.input.answerTimes, readMilliseconds());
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
        d.screen.hasShown = false;
        break;
    case FrameWrite::failed:
        d.writing = false;
        d.terminalFailed = true;
        break;
    }
    publishOwed(d.input);
}

void drawPicture(Drawing& d)
{
    if (takeRedrawRequest()) {
        // After a stop the screen's restoring has read what was owed, or it
        // went to the shell.
        d.screen.hasShown = false;
        forgetOwedAnswers(d.input.answerTimes, countAnswers(d.input));
    }
    d.text.clear();
    const PictureSource source{d.picture, readTtySize(), d.input.scanner.replies, d.input.pacesPictures};
    if (!d.output->compose(source, d.screen, d.text)) {
        return;
    }
    // Where the terminal answers, the request that paces the pictures.
    d.frameAsks = d.input.pacesPictures;
    if (d.frameAsks) {
        d.text += "\x1B[c";
    }
    d.writing = true;
    d.frame = startFrame(d.text.data(), d.text.size());
    writeMore(d);
}

// Take the picture that waits, if the terminal may be given one now.
bool takeWaitingPicture(DrawerShared& shared, Drawing& d, bool waiting)
{
    if (!waiting || d.writing || !isPictureDue(d.input, readMilliseconds())) {
        return false;
    }
    const std::lock_guard<std::mutex> guard(shared.lock);
    std::memcpy(d.picture.pixels, shared.waiting.pixels, sizeof d.picture.pixels);
    std::memcpy(d.picture.dac, shared.waiting.dac, sizeof d.picture.dac);
    shared.pictureWaiting = false;
    return true;
}

// Wait for what comes first: a picture or the end, the input, room for the
// rest of the picture, the time to give up what is held of the input or the
// picture's answer.
void waitForTerminalOrPicture(DrawerShared& shared, Drawing& d, bool waiting)
{
    TerminalInput& input = d.input;
    int timeout = -1;
    if (input.reads && isInputHeld(input.scanner)) {
        timeout = countMillisecondsLeft(input.scanner.lastInputAt + heldInputMilliseconds);
    }
    if (waiting && !d.writing && input.pacesPictures) {
        const int64_t left = computeTimeUntilAnswerLost(input.pacing, input.answerTimes, countAnswers(input),
                                                        readMilliseconds());
        if (left >= 0 && (timeout < 0 || left < timeout)) {
            timeout = static_cast<int>(left);
        }
    }
    uint8_t bytes[4096];
    const InputWait wait =
        waitForTerminal(shared.wakeRead, input.reads, d.writing, timeout, bytes, sizeof bytes);
    takeWait(shared, input, wait, bytes);
    input.reads = input.reads && !input.closed;
    if (d.writing && wait.writable) {
        writeMore(d);
    }
}

// The end: what the terminal has not been given of the picture never goes,
// nor does its request; the answers it owes are read away before the
// screen goes back.
void finishDrawing(DrawerShared& shared, Drawing& d)
{
    d.writing = false;
    TerminalInput& input = d.input;
    if (input.reads) {
        const int32_t wait = computeAnswerWait(input.answerTimes);
        waitForAnswers(shared, input, input.answerTimes.requests, wait, -1);
        readRemainingInput(shared, input, wait);
    }
    setAnswersOwed(0, 0);
    giveUpHeldInput(input.scanner, input.keys);
    restoreTtySession(input.keys.bytes, input.keys.count, input.reads);
}

} // namespace

void runDrawer(DrawerShared& shared)
{
    acceptSessionSignals();
    writeSessionStart();
    // A picture and the cells' buffers: kept off the thread's stack.
    const auto drawing = std::make_unique<Drawing>();
    Drawing& d = *drawing;
    d.screen.cells.mode = shared.mode;
    d.screen.cells.palette.mode = shared.mode.colours;
    d.input.reads = shared.requested != TerminalOutput::blocks;
    d.output = &findPictureOutput(chooseOutput(shared, d));
    setRestoreKind(d.output->restore);
    d.input.reads = d.input.reads && !d.input.closed;
    for (;;) {
        if (stopReadingUnneededInput(d.input, d.output->readsInputUnpaced)) {
            shared.drawerReadsInput = false;
        }
        bool waiting = false;
        {
            const std::lock_guard<std::mutex> guard(shared.lock);
            if (shared.stopping) {
                break;
            }
            waiting = shared.pictureWaiting;
        }
        if (takeWaitingPicture(shared, d, waiting)) {
            followForeground();
            if (!d.terminalFailed) {
                drawPicture(d);
            }
            continue;
        }
        waitForTerminalOrPicture(shared, d, waiting);
    }
    finishDrawing(shared, d);
}

void leavePicture(DrawerShared& shared, const VgaPicture& picture)
{
    {
        const std::lock_guard<std::mutex> guard(shared.lock);
        std::memcpy(shared.waiting.pixels, picture.pixels, sizeof shared.waiting.pixels);
        std::memcpy(shared.waiting.dac, picture.dac, sizeof shared.waiting.dac);
        shared.pictureWaiting = true;
    }
    wakeDrawer(shared);
}

bool isDrawerKeyWaiting(const DrawerShared& shared)
{
    return shared.keyHeld || (!shared.drawerReadsInput && isInputWaiting());
}

void stopDrawer(DrawerShared& shared)
{
    {
        const std::lock_guard<std::mutex> guard(shared.lock);
        shared.stopping = true;
    }
    wakeDrawer(shared);
}
