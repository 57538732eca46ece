#include "dodeca/terminal/tty_session.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What the session takes over: the signals that end the process, and the
// stop and the continue that take the screen away and give it back.
constexpr int sessionSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
constexpr int signalCount = sizeof sessionSignals / sizeof sessionSignals[0];
constexpr char startSequence[] = "\x1B[?1049h\x1B[?25l\x1B[0m\x1B[2J";
// An escape sequence cut short by a signal is ended by the ESC that begins
// this one, on any terminal that follows the usual parser.
constexpr char restoreSequence[] = "\x1B[0m\x1B[?25h\x1B[?1049l";

enum SessionState : sig_atomic_t {
    sessionOff,
    sessionShown,
    // Stopped by SIGTSTP: the shell has the screen until SIGCONT.
    sessionSuspended,
};

termios savedMode;
termios sessionMode;
sigset_t savedMask;
struct sigaction savedActions[signalCount];
// Written before any handler is set, only read afterwards.
bool takenOver[signalCount];
volatile sig_atomic_t sessionState = sessionOff;
volatile sig_atomic_t redrawWanted = 0;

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
    for (const int signal : sessionSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

// Everything below that runs in a handler keeps to async-signal-safe calls:
// write (writeToTerminal is no more than that), tcsetattr, sigaction, raise.
void putScreenBack()
{
    writeToTerminal(restoreSequence, sizeof restoreSequence - 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
}

void setDisposition(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    // No session handler runs inside another.
    action.sa_mask = sessionSignalSet();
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

// After a stop, by SIGTSTP or by SIGSTOP: the shell has had the tty and the
// screen meanwhile, so both are set up again and the whole picture redrawn.
void resumeSession(int)
{
    const int savedErrno = errno;
    if (takenOver[indexOf(SIGTSTP)]) {
        setDisposition(SIGTSTP, restoreAndStop);
    }
    if (sessionState != sessionOff) {
        tcsetattr(STDIN_FILENO, TCSANOW, &sessionMode);
        writeToTerminal(startSequence, sizeof startSequence - 1);
        sessionState = sessionShown;
        redrawWanted = 1;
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

} // namespace

bool enterTtySession()
{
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
    const sigset_t set = sessionSignalSet();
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

void writeSessionStart()
{
    writeToTerminal(startSequence, sizeof startSequence - 1);
}

bool takeRedrawRequest()
{
    if (redrawWanted == 0) {
        return false;
    }
    redrawWanted = 0;
    return true;
}

void restoreTtySession()
{
    const sigset_t set = sessionSignalSet();
    sigset_t before;
    // Not interrupted half way by a signal that would do it again.
    pthread_sigmask(SIG_BLOCK, &set, &before);
    // Suspended, the shell has the screen and the tty already.
    if (sessionState == sessionShown) {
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

bool writeToTerminal(const char* data, uint64_t length)
{
    while (length > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<uint64_t>(written);
    }
    return true;
}

bool readTerminalSize(uint16_t& columns, uint16_t& rows)
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        return false;
    }
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
}

bool isInputWaiting()
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}
