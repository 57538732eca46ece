#include "dodeca/terminal/tty_session.h"

#include "dodeca/terminal/ending_key.h"
#include "signals/ending_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// The session takes over every signal whose default action ends the
// process (signals/ending_signals.h), so that none of them leaves the
// terminal as the demo has it, and the stop and the continue that take the
// screen away and give it back. Left at their defaults are SIGKILL and
// SIGSTOP, which cannot be caught; SIGCHLD, SIGWINCH and SIGURG, which end
// nothing; and the faults (SIGSEGV, SIGBUS...), which answer one thread's
// instruction: a thread that blocks them is ended by the kernel all the
// same, and the sanitizers report through them.
constexpr int maxSignalCount = NSIG; // room for every signal there is
int sessionSignals[maxSignalCount];
int signalCount = 0;
// The tty stops a process outside its foreground group that sets its mode
// (or writes, under `stty tostop`) with SIGTTOU, and one that reads with
// SIGTTIN, unless the signal is blocked. The session never leaves that to
// the tty: it uses the terminal only in the foreground, and putting the
// screen back has to work from anywhere. A handler stopped half way
// through it would be stopped again by every continue (the call restarts),
// with the other signals blocked until it returns: nothing but SIGKILL
// could end the process.
constexpr int ttyStopSignals[] = {SIGTTOU, SIGTTIN};
constexpr char startSequence[] = "\x1B[?1049h\x1B[?25l\x1B[0m\x1B[2J";
// An escape sequence cut short by a signal is ended by the ESC that begins
// this one, on any terminal that follows the usual parser.
constexpr char restoreSequence[] = "\x1B[0m\x1B[?25h\x1B[?1049l";
// A sixel picture is not the alternate screen's: it would stay on the
// shell's screen, under the banner, unless erased first. An image cut off
// by the signal is ended (ST) before that, and shown and erased at once.
constexpr char sixelRestoreSequence[] = "\x1B\\\x1B[0m\x1B[2J\x1B[?25h\x1B[?1049l";
// kitty's pictures go only by the delete command. A synchronized update
// left open would keep the screen as it was until kitty's own time-out.
constexpr char kittyRestoreSequence[] =
    "\x1B\\\x1B[?2026l\x1B_Ga=d,d=A,q=2\x1B\\\x1B[0m\x1B[2J\x1B[?25h\x1B[?1049l";
struct Sequence {
    const char* text;
    uint64_t length;
};
// In the order of RestoreKind.
constexpr Sequence restoreSequences[] = {
    {restoreSequence, sizeof restoreSequence - 1},
    {sixelRestoreSequence, sizeof sixelRestoreSequence - 1},
    {kittyRestoreSequence, sizeof kittyRestoreSequence - 1},
};
static_assert(sizeof restoreSequences / sizeof restoreSequences[0] ==
                  static_cast<uint8_t>(RestoreKind::kitty) + 1,
              "a sequence for every kind");

enum SessionState : sig_atomic_t {
    sessionOff,
    sessionShown,
    // When the process is stopped by SIGTSTP, or goes on in the background
    // after it, the shell has the screen until the process's group has the
    // terminal again.
    sessionSuspended,
};

termios savedMode;
termios sessionMode;
sigset_t savedMask;
struct sigaction savedActions[maxSignalCount];
// This is written before any handler is set, and only read afterwards.
bool takenOver[maxSignalCount];
volatile sig_atomic_t sessionState = sessionOff;
volatile sig_atomic_t redrawWanted = 0;
// Which of restoreSequences puts the screen back, by the pictures shown: a
// RestoreKind, held as a handler may read it.
volatile sig_atomic_t restoreKind = 0;
// The answers to device attributes requests that the terminal owes: the
// screen is not given back before they have come (or the link's time for
// them has passed), or they would be the shell's input.
volatile sig_atomic_t answersOwed = 0;
volatile sig_atomic_t answerWaitMilliseconds = 0;
// The output's file status flags as the session found them. The open file
// description is the shell's too (and often standard input's): it is
// non-blocking only for the length of each write, so that neither the
// shell nor the banner's write ever finds it so.
int outputFlags = 0;
// Set while such a write is under way: a handler that runs in the middle
// of it leaves the output non-blocking for the rest of it.
volatile sig_atomic_t writeUnderWay = 0;
// The restoring comes after the output is flushed, so that the terminal
// has room for it at once; a terminal that takes nothing in this long (its
// output stopped) does not hold up the end, nor a handler that sets the
// screen up again after a stop.
constexpr int32_t restoreWriteMilliseconds = 250;
// The start of the session: a terminal that takes so little in this long
// is not reading.
constexpr int32_t startWriteMilliseconds = 1000;
// This counts the times the screen changed hands: a picture being written
// when it does is not finished.
volatile sig_atomic_t screenHandovers = 0;

// This is written before any handler is set, and only read afterwards.
void listSessionSignals()
{
    signalCount = 0;
    const EndingSignals ending = listEndingSignals();
    for (uint32_t i = 0; i < ending.count; ++i) {
        if (!ending.signals[i].fault) {
            sessionSignals[signalCount++] = ending.signals[i].number;
        }
    }
    sessionSignals[signalCount++] = SIGTSTP;
    sessionSignals[signalCount++] = SIGCONT;
}

int indexOf(int signal)
{
    for (int i = 0; i < signalCount; ++i) {
        if (sessionSignals[i] == signal) {
            return i;
        }
    }
    return -1;
}

sigset_t sessionSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int i = 0; i < signalCount; ++i) {
        sigaddset(&set, sessionSignals[i]);
    }
    return set;
}

// Every handler blocks this set while it runs, and every thread but the
// drawing one blocks it for the whole session: the session's signals and
// the tty's stops. The drawing thread keeps the tty's stops blocked.
sigset_t heldSignalSet()
{
    sigset_t set = sessionSignalSet();
    for (const int signal : ttyStopSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

// Say whether the terminal is this process's to use: true too when it is
// not the controlling terminal, where there is no job control to respect.
// It is async-signal-safe.
bool isInForeground()
{
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == getpgrp();
}

// Started in the background (`dodeca &`, or by a program such as timeout
// that runs it in a process group of its own), dodeca leaves the terminal
// alone until its group is given the terminal, as `fg` does. It waits
// running, not stopped, and before any signal is taken over: a signal
// meant to end it meanwhile (timeout's SIGTERM, `kill`) ends it at once,
// by the signal's own action, and there is nothing to put back yet.
void waitForForeground()
{
    while (!isInForeground()) {
        const timespec pause{0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// Everything below that runs in a handler keeps to async-signal-safe calls:
// write, fcntl, poll, read, clock_gettime (writeToTerminal is no more than
// those), tcflush, tcsetattr, tcgetpgrp, getpgrp, sigaction, raise. The
// tty's stops are blocked meanwhile, so that this works from the
// background too.
int64_t readNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// Write what the terminal takes now of `length` bytes, without waiting.
ssize_t writeWithoutWaiting(const char* data, uint64_t length)
{
    const sig_atomic_t outer = writeUnderWay;
    writeUnderWay = 1;
    fcntl(STDOUT_FILENO, F_SETFL, outputFlags | O_NONBLOCK);
    const ssize_t written = write(STDOUT_FILENO, data, length);
    const int savedErrno = errno;
    // In a handler that came in the middle of another such write, the
    // output stays as that write needs it.
    if (outer == 0) {
        fcntl(STDOUT_FILENO, F_SETFL, outputFlags);
    }
    writeUnderWay = outer;
    errno = savedErrno;
    return written;
}

// Read standard input, a byte at a time so that nothing after it is taken,
// until the answers owed to device attributes requests (ESC [ ? digits and
// semicolons c) have gone by, for as long as the link has shown it takes
// at most. It runs while the tty is still in the session's mode, and in a
// handler.
void dropOwedAnswers()
{
    sig_atomic_t owed = answersOwed;
    answersOwed = 0;
    if (owed <= 0) {
        return;
    }
    const int64_t deadline = readNanoseconds() + int64_t{answerWaitMilliseconds} * 1000000;
    // What of the answer has been read: nothing, ESC, ESC [, ESC [ ? ...
    int matched = 0;
    for (;;) {
        const int64_t left = deadline - readNanoseconds();
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (left <= 0 || poll(&input, 1, static_cast<int>(left / 1000000) + 1) <= 0 ||
            (input.revents & POLLIN) == 0) {
            return;
        }
        uint8_t byte = 0;
        if (read(STDIN_FILENO, &byte, 1) != 1) {
            return;
        }
        if (byte == 0x1B) {
            matched = 1;
        } else if (matched == 1 && byte == '[') {
            matched = 2;
        } else if (matched == 2 && byte == '?') {
            matched = 3;
        } else if (matched == 3 && ((byte >= '0' && byte <= '9') || byte == ';')) {
            continue;
        } else if (matched == 3 && byte == 'c') {
            owed = owed - 1;
            if (owed == 0) {
                return;
            }
            matched = 0;
        } else {
            matched = 0;
        }
    }
}

void putScreenBack()
{
    screenHandovers = screenHandovers + 1;
    // What the terminal has not taken of the picture goes: a terminal that
    // has stopped reading would otherwise hold the restoring behind it for
    // good. Another group's terminal holds what that group wrote.
    if (isInForeground()) {
        tcflush(STDOUT_FILENO, TCOFLUSH);
    }
    const Sequence& restore = restoreSequences[restoreKind];
    writeToTerminal(restore.text, restore.length, restoreWriteMilliseconds);
    fcntl(STDOUT_FILENO, F_SETFL, outputFlags);
    dropOwedAnswers();
    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
}

void setDisposition(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    // No session handler runs inside another, and none is stopped by the
    // tty.
    action.sa_mask = heldSignalSet();
    sigaction(signal, &action, nullptr);
}

void restoreAndEnd(int signal)
{
    const int savedErrno = errno;
    if (sessionState == sessionShown) {
        putScreenBack();
    }
    sessionState = sessionOff;
    // The signal is blocked while this runs: it ends the process as soon as
    // the handler returns, with the status a shell expects of it.
    setDisposition(signal, SIG_DFL);
    raise(signal);
    errno = savedErrno;
}

void restoreAndStop(int)
{
    const int savedErrno = errno;
    if (sessionState == sessionShown) {
        putScreenBack();
        sessionState = sessionSuspended;
    }
    // As with the ending signals, the stop itself comes once this returns;
    // SIGCONT's handler takes the stop back.
    setDisposition(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    errno = savedErrno;
}

// The shell has had the tty and the screen meanwhile: both are set up
// again, the whole picture redrawn, and Ctrl-Z is taken again.
void showSessionAgain()
{
    if (takenOver[indexOf(SIGTSTP)]) {
        setDisposition(SIGTSTP, restoreAndStop);
    }
    if (sessionState != sessionOff) {
        screenHandovers = screenHandovers + 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &sessionMode);
        writeToTerminal(startSequence, sizeof startSequence - 1, restoreWriteMilliseconds);
        sessionState = sessionShown;
        redrawWanted = 1;
    }
}

// This runs after a stop, by SIGTSTP or by SIGSTOP. Continued in the
// background instead (`bg`, or SIGSTOP's continue), the terminal is not this
// process's: the screen goes back to the shell if it is not there already,
// and the demo runs on unseen until its group is in the foreground again
// (followForeground).
void resumeSession(int)
{
    const int savedErrno = errno;
    if (isInForeground()) {
        showSessionAgain();
    } else if (sessionState == sessionShown) {
        putScreenBack();
        sessionState = sessionSuspended;
    }
    errno = savedErrno;
}

void (*handlerFor(int signal))(int)
{
    switch (signal) {
    case SIGTSTP: return restoreAndStop;
    case SIGCONT: return resumeSession;
    default: return restoreAndEnd;
    }
}

void takeOverSignals()
{
    for (int i = 0; i < signalCount; ++i) {
        sigaction(sessionSignals[i], nullptr, &savedActions[i]);
        // A signal the parent chose to ignore (SIGINT and SIGQUIT for a
        // job in the background of a shell without job control, SIGHUP
        // under nohup) stays ignored.
        takenOver[i] = savedActions[i].sa_handler != SIG_IGN;
    }
    // Without SIGCONT nothing would give the screen back after the stop:
    // then a stop keeps the screen, as it always does for SIGSTOP.
    if (!takenOver[indexOf(SIGCONT)]) {
        takenOver[indexOf(SIGTSTP)] = false;
    }
    for (int i = 0; i < signalCount; ++i) {
        if (takenOver[i]) {
            setDisposition(sessionSignals[i], handlerFor(sessionSignals[i]));
        }
    }
}

// The tty has no way to look at its input without reading it, so the key
// that ended the run is read and what is to stay is given back with
// TIOCSTI, as if typed again. Since Linux 6.2 that can be turned off
// (dev.tty.legacy_tiocsti = 0), and it works only on the process's
// controlling terminal: elsewhere nothing is read, and every key stays.
bool canGiveInputBack()
{
    if (tcgetsid(STDIN_FILENO) != getsid(0)) {
        return false;
    }
    const int file = open("/proc/sys/dev/tty/legacy_tiocsti", O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        // A kernel without the setting always has TIOCSTI.
        return true;
    }
    char setting = '1';
    const bool known = read(file, &setting, 1) == 1;
    close(file);
    return !known || setting != '0';
}

// Read what waits on standard input into `bytes` after the `count` there,
// waiting up to `milliseconds` for the first byte; the result is the new
// count.
uint32_t readWaiting(uint8_t* bytes, uint32_t count, uint32_t capacity, int milliseconds)
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (count < capacity && poll(&input, 1, milliseconds) > 0 && (input.revents & POLLIN) != 0) {
        const ssize_t got = read(STDIN_FILENO, bytes + count, capacity - count);
        if (got <= 0) {
            break;
        }
        count += static_cast<uint32_t>(got);
        milliseconds = 0;
    }
    return count;
}

// Take away the key that ended the run if it is a control character or an
// escape sequence; a printable key stays for the shell, and so does all that
// was typed after the key. This runs while the tty is still in the
// session's mode: what is given back is taken without echo, and the shell
// reads it as it was typed.
void dropControlKey(const uint8_t* held, uint32_t heldCount, bool inputRead)
{
    if (!canGiveInputBack()) {
        return;
    }
    // The tty's input holds no more than this, and the keys read already
    // come first.
    static uint8_t bytes[8192];
    std::memcpy(bytes, held, heldCount);
    uint32_t count = inputRead ? heldCount : readWaiting(bytes, heldCount, sizeof bytes, 0);
    EndingKey key = findEndingKey(bytes, count);
    // Over a slow line an escape sequence may come in pieces; a lone
    // Escape is left to end after the wait.
    while (!inputRead && !key.complete && count < sizeof bytes) {
        const uint32_t before = count;
        count = readWaiting(bytes, count, sizeof bytes, 100);
        if (count == before) {
            break;
        }
        key = findEndingKey(bytes, count);
    }
    for (uint32_t i = key.length; i < count; ++i) {
        ioctl(STDIN_FILENO, TIOCSTI, &bytes[i]);
    }
}

} // namespace

bool enterTtySession()
{
    waitForForeground();
    listSessionSignals();
    // Save the mode as the shell has it when it hands the terminal over.
    if (tcgetattr(STDIN_FILENO, &savedMode) != 0) {
        return false;
    }
    sessionMode = savedMode;
    sessionMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // Ctrl-S would otherwise stop the tty's output, and with it the drawing
    // thread's write and so the end of the run, until a Ctrl-Q.
    sessionMode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    sessionMode.c_cc[VMIN] = 1;
    sessionMode.c_cc[VTIME] = 0;
    outputFlags = fcntl(STDOUT_FILENO, F_GETFL);
    if (outputFlags < 0) {
        return false;
    }
    outputFlags &= ~O_NONBLOCK;
    // The drawing thread, started later, is born with this mask too.
    const sigset_t set = heldSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &savedMask);
    takeOverSignals();
    // TCSANOW rather than TCSAFLUSH: a key typed already stays for the
    // keyboard test (and for the shell afterwards).
    if (tcsetattr(STDIN_FILENO, TCSANOW, &sessionMode) != 0) {
        leaveTtySession();
        return false;
    }
    redrawWanted = 0;
    sessionState = sessionShown;
    return true;
}

void acceptSessionSignals()
{
    const sigset_t set = sessionSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void followForeground()
{
    const sigset_t set = heldSignalSet();
    sigset_t before;
    // This runs as a handler would: no session signal comes in the middle
    // of it.
    pthread_sigmask(SIG_BLOCK, &set, &before);
    const bool inForeground = isInForeground();
    if (sessionState == sessionSuspended && inForeground) {
        showSessionAgain();
    } else if (sessionState == sessionShown && !inForeground) {
        putScreenBack();
        sessionState = sessionSuspended;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void writeSessionStart()
{
    writeToTerminal(startSequence, sizeof startSequence - 1, startWriteMilliseconds);
}

bool takeRedrawRequest()
{
    if (redrawWanted == 0) {
        return false;
    }
    redrawWanted = 0;
    return true;
}

void restoreTtySession(const uint8_t* heldKeys, uint32_t heldCount, bool inputRead)
{
    const sigset_t set = heldSignalSet();
    sigset_t before;
    // No signal that would do it again may interrupt it half way.
    pthread_sigmask(SIG_BLOCK, &set, &before);
    // While the session is suspended, the shell has the screen and the tty
    // already, and the keyboard is another job's.
    if (sessionState == sessionShown) {
        if (isInForeground()) {
            dropControlKey(heldKeys, heldCount, inputRead);
        }
        putScreenBack();
    }
    sessionState = sessionOff;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void leaveTtySession()
{
    for (int i = 0; i < signalCount; ++i) {
        if (takenOver[i]) {
            sigaction(sessionSignals[i], &savedActions[i], nullptr);
            takenOver[i] = false;
        }
    }
    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
}

FrameOutput startFrame(const char* data, uint64_t length)
{
    return FrameOutput{data, length, 0, screenHandovers};
}

FrameWrite continueFrame(FrameOutput& frame)
{
    while (frame.written < frame.length) {
        // The screen went to the shell, or came back cleared, while this
        // was written: the rest would land on the shell's screen, or be a
        // piece of a stale picture.
        if (sessionState != sessionShown || screenHandovers != frame.handovers) {
            return FrameWrite::abandoned;
        }
        const ssize_t written = writeWithoutWaiting(frame.data + frame.written, frame.length - frame.written);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN ? FrameWrite::unfinished : FrameWrite::failed;
        }
        frame.written += static_cast<uint64_t>(written);
    }
    return FrameWrite::written;
}

bool writeToTerminal(const char* data, uint64_t length, int32_t milliseconds)
{
    const int64_t deadline = readNanoseconds() + int64_t{milliseconds} * 1000000;
    while (length > 0) {
        const ssize_t written = writeWithoutWaiting(data, length);
        if (written > 0) {
            data += written;
            length -= static_cast<uint64_t>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        const int64_t left = deadline - readNanoseconds();
        if (left <= 0) {
            return false;
        }
        pollfd output{STDOUT_FILENO, POLLOUT, 0};
        poll(&output, 1, static_cast<int>(left / 1000000) + 1);
    }
    return true;
}

bool readTerminalSize(uint16_t& columns, uint16_t& rows)
{
    TerminalSize size{};
    if (!readTerminalPixels(size)) {
        return false;
    }
    columns = size.columns;
    rows = size.rows;
    return true;
}

bool readTerminalPixels(TerminalSize& size)
{
    winsize got{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &got) != 0 || got.ws_col == 0 || got.ws_row == 0) {
        return false;
    }
    size = TerminalSize{got.ws_col, got.ws_row, got.ws_xpixel, got.ws_ypixel};
    return true;
}

void setAnswersOwed(uint32_t count, int32_t milliseconds)
{
    // The time first: a handler that sees the count finds its time set.
    answerWaitMilliseconds = milliseconds;
    answersOwed = static_cast<sig_atomic_t>(count);
}

void setRestoreKind(RestoreKind kind)
{
    restoreKind = static_cast<sig_atomic_t>(kind);
}

bool isSessionShown()
{
    return sessionState == sessionShown;
}

InputWait waitForTerminal(int wakeFile, bool readInput, bool writeOutput, int milliseconds, uint8_t* bytes,
                          uint32_t capacity)
{
    // In the background the keyboard is another job's, and its answers too.
    readInput = readInput && sessionState == sessionShown;
    // poll leaves out a negative descriptor.
    pollfd files[3] = {{wakeFile, POLLIN, 0},
                       {readInput ? STDIN_FILENO : -1, POLLIN, 0},
                       {writeOutput ? STDOUT_FILENO : -1, POLLOUT, 0}};
    InputWait result{false, false, false, 0};
    if (poll(files, 3, milliseconds) <= 0) {
        return result;
    }
    result.woken = (files[0].revents & POLLIN) != 0;
    // A terminal that has gone shows it at the write.
    result.writable = (files[2].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) != 0;
    if (!readInput) {
        return result;
    }
    if ((files[1].revents & POLLIN) != 0) {
        const ssize_t got = read(STDIN_FILENO, bytes, capacity);
        result.count = got > 0 ? static_cast<uint32_t>(got) : 0;
        result.closed = got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
    } else {
        result.closed = (files[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return result;
}

bool isInputWaiting()
{
    // In the background the keyboard is another job's.
    if (sessionState != sessionShown) {
        return false;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}
