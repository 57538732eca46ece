#include "capture/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary names a signal handler may have to remove. A slot's name is
// written before the slot is marked in use and the mark cleared before the
// name is reused, so the handler only ever reads whole names.
constexpr int signalSlots = 8;
char temporaryNames[signalSlots][PATH_MAX];
volatile sig_atomic_t slotInUse[signalSlots];

int claimSignalSlot(const std::string& name)
{
    if (name.size() >= PATH_MAX) {
        return -1;
    }
    for (int slot = 0; slot < signalSlots; ++slot) {
        if (!slotInUse[slot]) {
            std::memcpy(temporaryNames[slot], name.c_str(), name.size() + 1);
            slotInUse[slot] = 1;
            return slot;
        }
    }
    return -1;
}

void releaseSignalSlot(int& slot)
{
    if (slot >= 0) {
        slotInUse[slot] = 0;
        slot = -1;
    }
}

extern "C" void removeTemporaryFilesAndDie(int signal)
{
    for (int slot = 0; slot < signalSlots; ++slot) {
        if (slotInUse[slot]) {
            ::unlink(temporaryNames[slot]);
        }
    }
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(signal, &defaultAction, nullptr);
    ::raise(signal);
}

} // namespace

void removeTemporaryFilesOnSignal()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction old {};
        ::sigaction(signal, nullptr, &old);
        // A signal the caller ignores (a background job's SIGINT) stays
        // ignored.
        if (old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = removeTemporaryFilesAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::fail(std::string& error, int code)
{
    error = "cannot write '" + path_ + "': " + std::strerror(code != 0 ? code : EIO);
    discard();
    return false;
}

bool OutputFile::open(const std::string& path, std::string& error)
{
    path_ = path;
    // The rename at the end would fail on a directory; say so before the run.
    struct stat target;
    if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        return fail(error, EISDIR);
    }
    temporaryPath_ = path + ".partial-XXXXXX";
    const int fd = ::mkstemp(temporaryPath_.data());
    if (fd < 0) {
        const int code = errno;
        temporaryPath_.clear();
        return fail(error, code);
    }
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    signalSlot_ = claimSignalSlot(temporaryPath_);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int code = errno;
        ::close(fd);
        return fail(error, code);
    }
    writeError_ = 0;
    return true;
}

bool OutputFile::write(const void* data, size_t size)
{
    if (file_ == nullptr || writeError_ != 0) {
        return false;
    }
    if (std::fwrite(data, 1, size, file_) != size) {
        writeError_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool OutputFile::finish(std::string& error)
{
    if (file_ == nullptr) {
        return true;
    }
    if (writeError_ != 0) {
        return fail(error, writeError_);
    }
    if (std::fflush(file_) != 0) {
        return fail(error, errno);
    }
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        return fail(error, errno);
    }
    return true;
}

bool OutputFile::publish(std::string& error)
{
    if (temporaryPath_.empty()) {
        return true;
    }
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        return fail(error, errno);
    }
    releaseSignalSlot(signalSlot_);
    temporaryPath_.clear();
    published_ = true;
    return true;
}

void OutputFile::withdraw()
{
    if (published_) {
        std::remove(path_.c_str());
        published_ = false;
    }
}

void OutputFile::discard()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporaryPath_.empty()) {
        releaseSignalSlot(signalSlot_);
        std::remove(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}
