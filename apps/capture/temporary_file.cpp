#include "capture/temporary_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "signals/ending_signals.h"

namespace {

// One for each output, and to spare.
constexpr int slotCount = 8;
constexpr char namePattern[] = ".dodeca-XXXXXX";
constexpr size_t prefixLength = sizeof ".dodeca-" - 1;
struct Slot {
    int directory;
    char name[sizeof namePattern];
};
Slot slots[slotCount];
volatile sig_atomic_t slotInUse[slotCount];
struct sigaction previousActions[NSIG];

extern "C" void removeTemporaryFilesAndDie(int signal)
{
    for (int slot = 0; slot < slotCount; ++slot) {
        if (slotInUse[slot]) {
            ::unlinkat(slots[slot].directory, slots[slot].name, 0);
        }
    }
    // The action from before (the default, or a sanitizer's report) then
    // ends the process as the signal would have.
    ::sigaction(signal, &previousActions[signal], nullptr);
    ::raise(signal);
}

// A name need only be hard to guess, so that nobody takes it first: the C
// library's own randomness, which never fails nor waits, gives it.
void makeName(char (&name)[sizeof namePattern])
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::memcpy(name, namePattern, sizeof namePattern);
    for (size_t i = prefixLength; i < sizeof namePattern - 1; ++i) {
        name[i] = letters[::arc4random_uniform(sizeof letters - 1)];
    }
}

} // namespace

sigset_t holdSignals()
{
    sigset_t all;
    sigset_t held;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &held);
    return held;
}

void releaseSignals(const sigset_t& held)
{
    ::sigprocmask(SIG_SETMASK, &held, nullptr);
}

int createTemporaryFile(int directory, mode_t mode, int& slot)
{
    // The file is created and given its slot as one step.
    const sigset_t held = holdSignals();
    slot = -1;
    for (int free = 0; free < slotCount && slot < 0; ++free) {
        slot = slotInUse[free] ? -1 : free;
    }
    int fd = -1;
    int code = EMFILE;
    // The file is created exclusively: a name that is taken gives way to
    // another.
    for (int attempt = 0; slot >= 0 && fd < 0 && attempt < 100; ++attempt) {
        makeName(slots[slot].name);
        fd = ::openat(directory, slots[slot].name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        code = errno;
        if (fd < 0 && code != EEXIST) {
            break;
        }
    }
    if (fd >= 0) {
        slots[slot].directory = directory;
        slotInUse[slot] = 1;
    } else {
        slot = -1;
    }
    releaseSignals(held);
    errno = code;
    return fd;
}

int renameTemporaryFile(int& slot, const char* name)
{
    if (slot < 0) {
        return ENOENT;
    }
    const sigset_t held = holdSignals();
    const int code =
        ::renameat(slots[slot].directory, slots[slot].name, slots[slot].directory, name) == 0 ? 0 : errno;
    if (code == 0) {
        slotInUse[slot] = 0;
        slot = -1;
    }
    releaseSignals(held);
    return code;
}

void removeTemporaryFile(int& slot)
{
    if (slot < 0) {
        return;
    }
    const sigset_t held = holdSignals();
    ::unlinkat(slots[slot].directory, slots[slot].name, 0);
    slotInUse[slot] = 0;
    slot = -1;
    releaseSignals(held);
}

void removeTemporaryFilesOnSignal()
{
    // Ignored first, SIGXFSZ is passed over below.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    const EndingSignals ending = listEndingSignals();
    for (uint32_t i = 0; i < ending.count; ++i) {
        const int signal = ending.signals[i].number;
        ::sigaction(signal, nullptr, &previousActions[signal]);
        // A signal that is ignored (a background job's SIGINT) stays so.
        if ((previousActions[signal].sa_flags & SA_SIGINFO) == 0 &&
            previousActions[signal].sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = removeTemporaryFilesAndDie;
        sigfillset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}
