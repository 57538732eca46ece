#include "dodeca/terminal/terminal_front_end.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <langinfo.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "dodeca/terminal/terminal_drawer.h"
#include "dodeca/terminal/tty_session.h"
#include "host/console.h"
#include "host/emulated_vga.h"

namespace {

struct TerminalFrontEnd {
    DrawerShared shared;
    std::thread drawer;
};

std::unique_ptr<TerminalFrontEnd> frontEnd;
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
    leavePicture(static_cast<TerminalFrontEnd*>(context)->shared, picture);
}

bool isByteWaiting(void* context)
{
    return isDrawerKeyWaiting(static_cast<const TerminalFrontEnd*>(context)->shared);
}

void endTerminal(void*)
{
    stopTerminalFrontEnd();
}

FrontEnd hooks{takePicture, isByteWaiting, endTerminal, nullptr};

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
    frontEnd = std::make_unique<TerminalFrontEnd>();
    DrawerShared& shared = frontEnd->shared;
    shared.mode = mode;
    shared.requested = output;
    // Forced cells ask the terminal nothing, and leave the input alone.
    shared.drawerReadsInput = output != TerminalOutput::blocks;
    shared.wakeRead = wake[0];
    shared.wakeWrite = wake[1];
    frontEnd->drawer = std::thread(runDrawer, std::ref(shared));
    hooks.context = frontEnd.get();
    installFrontEnd(hooks);
    return true;
}

void stopTerminalFrontEnd()
{
    if (frontEnd == nullptr) {
        return;
    }
    const std::unique_ptr<TerminalFrontEnd> f = std::move(frontEnd);
    // Nothing of the adapter's reaches the state once it is freed.
    removeFrontEnd();
    stopDrawer(f->shared);
    f->drawer.join();
    leaveTtySession();
    close(f->shared.wakeRead);
    close(f->shared.wakeWrite);
}

const char* terminalFailure()
{
    return failureReason;
}
