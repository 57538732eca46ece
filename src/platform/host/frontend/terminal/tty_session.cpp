#include "platform/host/frontend/terminal/tty_session.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr char startSequence[] = "\x1B[?1049h\x1B[?25l\x1B[0m\x1B[2J";
// An escape sequence cut short by a signal is ended by the ESC that begins
// this one, on any terminal that follows the usual parser.
constexpr char restoreSequence[] = "\x1B[0m\x1B[?25h\x1B[?1049l";

termios savedMode;
volatile sig_atomic_t sessionActive = 0;

void writeRaw(const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
}

// Only async-signal-safe calls: write, tcsetattr, sigaction, raise.
void restoreAndEnd(int signal)
{
    const int savedErrno = errno;
    if (sessionActive != 0) {
        sessionActive = 0;
        writeRaw(restoreSequence, sizeof restoreSequence - 1);
        tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    }
    // The signal is blocked while this runs: it ends the process as soon as
    // the handler returns, with the status a shell expects of it.
    struct sigaction defaults{};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    sigaction(signal, &defaults, nullptr);
    raise(signal);
    errno = savedErrno;
}

sigset_t endingSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : endingSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

} // namespace

bool enterTtySession()
{
    if (tcgetattr(STDIN_FILENO, &savedMode) != 0) {
        return false;
    }
    const sigset_t set = endingSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    struct sigaction action{};
    action.sa_handler = restoreAndEnd;
    action.sa_mask = set;
    for (const int signal : endingSignals) {
        sigaction(signal, &action, nullptr);
    }
    termios mode = savedMode;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    // TCSANOW rather than TCSAFLUSH: a key typed already stays for the
    // keyboard test (and for the shell afterwards).
    if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) {
        leaveTtySession();
        return false;
    }
    sessionActive = 1;
    return true;
}

void acceptSessionSignals()
{
    const sigset_t set = endingSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void writeSessionStart()
{
    writeRaw(startSequence, sizeof startSequence - 1);
}

void restoreTtySession()
{
    const sigset_t set = endingSignalSet();
    sigset_t before;
    // Not interrupted half way by a signal that would do it again.
    pthread_sigmask(SIG_BLOCK, &set, &before);
    if (sessionActive != 0) {
        sessionActive = 0;
        writeRaw(restoreSequence, sizeof restoreSequence - 1);
        tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void leaveTtySession()
{
    struct sigaction defaults{};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (const int signal : endingSignals) {
        sigaction(signal, &defaults, nullptr);
    }
    const sigset_t set = endingSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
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
