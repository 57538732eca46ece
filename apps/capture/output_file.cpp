#include "capture/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// These slots hold the temporary files a signal handler may have to remove,
// each as its directory's descriptor and a short name in it, so that the
// handler needs no path that could be too long. Slots change only while
// every signal is held off (SignalsHeld), so the handler never sees half a
// slot, nor a name that is not yet, or no longer, a file of ours.
constexpr int signalSlots = 8;
constexpr size_t temporaryNameSize = 16; // ".dodeca-XXXXXX" and its NUL
struct TemporaryFile {
    int directory;
    char name[temporaryNameSize];
};
TemporaryFile temporaryFiles[signalSlots];
volatile sig_atomic_t slotInUse[signalSlots];
struct sigaction previousActions[NSIG];

class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

int claimSignalSlot(int directory, const std::string& name)
{
    if (name.size() >= temporaryNameSize) {
        return -1;
    }
    for (int slot = 0; slot < signalSlots; ++slot) {
        if (!slotInUse[slot]) {
            temporaryFiles[slot].directory = directory;
            std::memcpy(temporaryFiles[slot].name, name.c_str(), name.size() + 1);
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
            ::unlinkat(temporaryFiles[slot].directory, temporaryFiles[slot].name, 0);
        }
    }
    // The action from before (the default, or a sanitizer's report) then
    // ends the process as the signal would have.
    ::sigaction(signal, &previousActions[signal], nullptr);
    ::raise(signal);
}

// List every signal whose default action ends the process, but SIGKILL and
// SIGSTOP, which cannot be caught, and SIGPIPE and SIGXFSZ, which are
// ignored so that the write fails and is reported.
std::vector<int> endingSignals()
{
    std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        signals.push_back(signal);
    }
    return signals;
}

std::string makeTemporaryName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned counter = 0;
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // Without the kernel's randomness the names need only differ: the
        // file is created exclusively and another name tried when one is
        // taken.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(::getpid()) << 20) ^
                       (uint64_t{++counter} * 0x9E3779B97F4A7C15u);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = (mix >> 8) | (mix << 56);
        }
    }
    std::string name = ".dodeca-";
    for (const unsigned char b : bytes) {
        name += letters[b % (sizeof letters - 1)];
    }
    return name;
}

// A Target is where a name leads when followed as open() follows it: the
// directory that holds the file it finally names, and that file's name
// there.
struct Target {
    int directory = -1;
    std::string name;
    bool exists = false;
    // The last link lies in /proc: a descriptor's name (/dev/stdout,
    // /dev/fd/N), whose text ("pipe:[1234]") names no file to replace.
    bool descriptorName = false;
    struct stat status {};
};

// Find where `path` leads. The result is 0, or the errno that says why the
// name leads nowhere; the caller owns target.directory whatever the result.
int findTarget(const std::string& path, Target& target)
{
    std::string name = path;
    for (int links = 0;; ++links) {
        const size_t slash = name.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : name.substr(0, slash);
        target.name = slash == std::string::npos ? name : name.substr(slash + 1);
        // A link's text is relative to the directory that holds the link.
        const int next = ::openat(target.directory >= 0 ? target.directory : AT_FDCWD, folder.c_str(),
                                  O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int code = errno;
        if (target.directory >= 0) {
            ::close(target.directory);
        }
        target.directory = next;
        if (next < 0) {
            return code;
        }
        if (target.name.empty() || target.name == "." || target.name == "..") {
            return EISDIR;
        }
        if (::fstatat(target.directory, target.name.c_str(), &target.status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            target.exists = false;
            return 0;
        }
        target.exists = true;
        if (!S_ISLNK(target.status.st_mode)) {
            return 0;
        }
        struct statfs system {};
        if (::fstatfs(target.directory, &system) == 0 && system.f_type == PROC_SUPER_MAGIC) {
            target.descriptorName = true;
            return ::fstatat(target.directory, target.name.c_str(), &target.status, 0) == 0 ? 0 : errno;
        }
        if (links == 40) {
            return ELOOP;
        }
        std::vector<char> text(PATH_MAX + 1);
        const ssize_t length = ::readlinkat(target.directory, target.name.c_str(), text.data(), PATH_MAX);
        if (length < 0) {
            return errno;
        }
        name.assign(text.data(), static_cast<size_t>(length));
    }
}

// In a sticky folder (such as /tmp) only the file's owner, the folder's
// owner or the superuser may replace a file. Writing into another user's
// file there is what the sticky bit is meant to keep from happening (the
// old trap of a file laid out in /tmp for someone else's tool to fill), so
// such a file is refused, before the run, as a rename would refuse it.
bool mayReplace(int directory, const struct stat& file)
{
    struct stat folder {};
    if (::fstat(directory, &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) {
        return true;
    }
    const uid_t user = ::geteuid();
    return file.st_uid == user || folder.st_uid == user || user == 0;
}

// /dev/stdout or /dev/fd/N naming a descriptor of this process is written
// through that descriptor, so that the output shares its offset and mode
// (appending after `>>`, after the banner in a file) as with `2>&1`; a
// socket on it could not be opened by its name at all.
int duplicateOwnDescriptor(const std::string& name, const struct stat& status)
{
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    const int descriptor = std::stoi(name);
    struct stat own {};
    if (::fstat(descriptor, &own) != 0 || own.st_dev != status.st_dev || own.st_ino != status.st_ino) {
        return -1;
    }
    return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
}

// A socket is written by connecting to it, as open() cannot. Its address is
// its name relative to its directory, which is made the working directory
// for the while.
int connectSocket(int directory, const std::string& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int here = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || ::fchdir(directory) != 0) {
        const int code = errno;
        if (here >= 0) {
            ::close(here);
        }
        errno = code;
        return -1;
    }
    int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int code = errno;
    if (socket >= 0 && ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        code = errno;
        ::close(socket);
        socket = -1;
    }
    if (::fchdir(here) != 0) {
        // Every later relative name would be looked up in the wrong place.
        code = errno;
        if (socket >= 0) {
            ::close(socket);
            socket = -1;
        }
    }
    ::close(here);
    errno = code;
    return socket;
}

// Make room on the file system for the file at `length` bytes before any
// of its `oldLength` bytes is written over, so that a full disk or a quota
// shows while the file still holds them all. The result is 0, or the errno;
// on failure the file is as it was.
int reserveSpace(int fd, off_t oldLength, off_t length)
{
    if (length <= 0) {
        return 0;
    }
    // fallocate's mode 0 allocates what the file lacks up to `length` (the
    // holes of a sparse file too) and changes none of its bytes.
    int code = 0;
    do {
        code = ::fallocate(fd, 0, 0, length) == 0 ? 0 : errno;
    } while (code == EINTR);
    if ((code == EOPNOTSUPP || code == ENOSYS) && length > oldLength) {
        // A file system without it (NFS before 4.2, many FUSE ones) gets
        // what glibc's posix_fallocate does there, a zero byte written into
        // each block, but past the old end only: within the old bytes glibc
        // reads each block and writes a zero over any zero byte it finds,
        // which needs a descriptor that reads (this one only writes) and
        // races with any other writer. Done here, it also serves a kernel
        // without fallocate (ENOSYS), where glibc gives up.
        struct statfs system {};
        const off_t step = ::fstatfs(fd, &system) == 0 && system.f_bsize > 0 && system.f_bsize < 4096
                               ? static_cast<off_t>(system.f_bsize)
                               : 4096;
        code = 0;
        for (off_t at = oldLength + (length - oldLength - 1) % step; at < length && code == 0; at += step) {
            code = ::pwrite(fd, "", 1, at) == 1 ? 0 : errno != 0 ? errno : EIO;
        }
        // Those file systems may tell of a full disk only once the bytes
        // reach it.
        if (code == 0 && ::fdatasync(fd) != 0 && errno != EINVAL) {
            code = errno;
        }
    } else if (code == EOPNOTSUPP || code == ENOSYS) {
        code = 0; // a file that does not grow has its room
    }
    struct stat now {};
    if (code != 0 && ::fstat(fd, &now) == 0 && now.st_size != oldLength) {
        // An allocation that stopped part way may have made the file longer
        // (ext4's does, and the zero bytes above).
        static_cast<void>(::ftruncate(fd, oldLength));
    }
    return code;
}

// Copy the whole of `source` into `target` from its start; the result is 0,
// or the errno of the read or write that failed.
int copyBytes(int source, int target)
{
    std::vector<char> buffer(1 << 16);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got <= 0) {
            return got < 0 ? errno : 0;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::pwrite(target, buffer.data() + done, static_cast<size_t>(got - done), offset);
            if (put < 0) {
                return errno;
            }
            done += put;
            offset += put;
        }
    }
}

// The names of the extended attributes of `fd`, each ending in a NUL.
std::vector<char> attributeNames(int fd)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        std::vector<char> names(size > 0 ? static_cast<size_t>(size) : 0);
        const ssize_t got = size > 0 ? ::flistxattr(fd, names.data(), names.size()) : 0;
        if (got >= 0 || errno != ERANGE) {
            names.resize(got > 0 ? static_cast<size_t>(got) : 0);
            return names;
        }
    }
}

// Give `made` what `old` has beyond its bytes, as far as the user may: its
// owner and group, its extended attributes (its ACL among them, in place of
// any that `made` took from its folder) and its mode, set last as a change
// of owner clears the set-user-ID and set-group-ID bits.
void takeIdentity(int oldFd, const struct stat& old, int made)
{
    if (::fchown(made, old.st_uid, old.st_gid) != 0) {
        static_cast<void>(::fchown(made, static_cast<uid_t>(-1), old.st_gid));
    }
    const std::vector<char> own = attributeNames(made);
    for (size_t at = 0; at < own.size(); at += std::strlen(&own[at]) + 1) {
        ::fremovexattr(made, &own[at]);
    }
    const std::vector<char> names = oldFd >= 0 ? attributeNames(oldFd) : std::vector<char>();
    for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        const ssize_t size = ::fgetxattr(oldFd, &names[at], nullptr, 0);
        std::vector<char> value(size > 0 ? static_cast<size_t>(size) : 0);
        const ssize_t got = size >= 0 ? ::fgetxattr(oldFd, &names[at], value.data(), value.size()) : -1;
        if (got >= 0) {
            ::fsetxattr(made, &names[at], value.data(), static_cast<size_t>(got), 0);
        }
    }
    ::fchmod(made, old.st_mode & 07777);
}

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

} // namespace

void removeTemporaryFilesOnSignal()
{
    for (const int signal : endingSignals()) {
        ::sigaction(signal, nullptr, &previousActions[signal]);
        // A signal the caller ignores (a background job's SIGINT) stays
        // ignored.
        if ((previousActions[signal].sa_flags & SA_SIGINFO) == 0 &&
            previousActions[signal].sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = removeTemporaryFilesAndDie;
        sigfillset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::fail(std::string& error, int code, const char* why)
{
    error = "cannot write " + quoted(path_) + ": " + std::strerror(code != 0 ? code : EIO);
    if (why != nullptr) {
        error += std::string(" (") + why + ")";
    }
    discard();
    return false;
}

bool OutputFile::open(const std::string& path, std::string& error)
{
    discard();
    path_ = path;
    writeError_ = 0;
    replacedByNewFile_ = false;
    failure_.clear();
    if (path == "-") {
        method_ = Method::direct;
        const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        return fd >= 0 ? adoptWritable(fd, error) : fail(error, errno);
    }
    Target target;
    const int code = findTarget(path, target);
    directory_ = target.directory;
    name_ = target.name;
    if (code != 0) {
        return fail(error, code);
    }
    const mode_t type = target.status.st_mode & S_IFMT;
    if (target.descriptorName || (target.exists && type != S_IFREG && type != S_IFDIR)) {
        method_ = Method::direct;
        return openDirectly(target.status, target.descriptorName, error);
    }
    if (target.exists && type == S_IFDIR) {
        return fail(error, EISDIR);
    }
    if (!target.exists) {
        method_ = Method::create;
        return createTemporary(error);
    }
    // An existing file is rewritten in place at the end, so that it stays the
    // file it is: its inode, owner, group, mode, ACLs, extended attributes,
    // other names and any mount over its name are left as they are. It is
    // opened now, so that a file the user may not write fails before the run.
    method_ = Method::rewrite;
    if (!mayReplace(directory_, target.status)) {
        return fail(
            error, EPERM,
            "it stands in a sticky directory, where only its owner or the directory's may replace it");
    }
    target_ = ::openat(directory_, name_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (target_ < 0) {
        return fail(error, errno);
    }
    return createTemporary(error);
}

bool OutputFile::openDirectly(const struct stat& status, bool descriptorName, std::string& error)
{
    int fd = descriptorName ? duplicateOwnDescriptor(name_, status) : -1;
    if (fd < 0 && S_ISSOCK(status.st_mode)) {
        fd = connectSocket(directory_, name_);
    } else if (fd < 0) {
        // A descriptor's name must be followed; anything else is what was
        // just looked at, not a link put in its place since.
        const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (descriptorName ? 0 : O_NOFOLLOW) |
                          (S_ISREG(status.st_mode) ? O_TRUNC : 0);
        fd = ::openat(directory_, name_.c_str(), flags);
    }
    return fd >= 0 ? adoptWritable(fd, error) : fail(error, errno);
}

// A descriptor open only for reading (/dev/stdin, or a closed standard
// output held by /dev/null) refuses writes as write() would say.
bool OutputFile::adoptWritable(int fd, std::string& error)
{
    if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        ::close(fd);
        return fail(error, EBADF);
    }
    return adoptDescriptor(fd, error);
}

// Make the stream of an opened descriptor, which the stream then owns.
bool OutputFile::adoptDescriptor(int fd, std::string& error)
{
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int code = errno;
        ::close(fd);
        return fail(error, code);
    }
    return true;
}

bool OutputFile::createTemporary(std::string& error)
{
    // A new file is the temporary file renamed, so it is created as a plain
    // create in the target's folder would create the target: mode 0666 under
    // the umask, and the folder's default ACL. The temporary file of a
    // rewrite only carries the bytes, and is the user's alone.
    const mode_t mode = method_ == Method::create ? 0666 : 0600;
    int fd = -1;
    // The file is created and recorded for the signal handler as one step.
    SignalsHeld held;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporaryName_ = makeTemporaryName();
        fd = ::openat(directory_, temporaryName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      mode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        const int code = errno;
        temporaryName_.clear();
        return fail(error, code);
    }
    signalSlot_ = claimSignalSlot(directory_, temporaryName_);
    return adoptDescriptor(fd, error);
}

bool OutputFile::isStandardOutput() const
{
    if (path_ == "-") {
        return true;
    }
    const int fd = method_ == Method::rewrite           ? target_
                   : method_ == Method::direct && file_ ? ::fileno(file_)
                                                        : -1;
    struct stat own {};
    struct stat standard {};
    return fd >= 0 && ::fstat(fd, &own) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 &&
           own.st_dev == standard.st_dev && own.st_ino == standard.st_ino;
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

bool OutputFile::describeWriteError(std::string& error) const
{
    if (writeError_ == 0) {
        return false;
    }
    error = "cannot write " + quoted(path_) + ": " + std::strerror(writeError_);
    return true;
}

void OutputFile::recordFailure(const std::string& reason)
{
    if (failure_.empty()) {
        failure_ = reason;
    }
}

bool OutputFile::finish(std::string& error)
{
    if (file_ == nullptr) {
        return true;
    }
    std::FILE* file = file_;
    file_ = nullptr;
    int code = writeError_;
    if (std::fflush(file) != 0 && code == 0) {
        code = errno;
    }
    if (std::fclose(file) != 0 && code == 0) {
        code = errno;
    }
    if (code != 0) {
        return fail(error, code);
    }
    if (!failure_.empty()) {
        error = "cannot write " + quoted(path_) + ": " + failure_;
        discard();
        return false;
    }
    return true;
}

bool OutputFile::publish(std::string& error)
{
    if (method_ == Method::rewrite && !temporaryName_.empty() && !copyIntoTarget(error)) {
        return false;
    }
    if (method_ == Method::create && !temporaryName_.empty()) {
        SignalsHeld held;
        if (::renameat(directory_, temporaryName_.c_str(), directory_, name_.c_str()) != 0) {
            return fail(error, errno);
        }
        releaseSignalSlot(signalSlot_);
        temporaryName_.clear();
    }
    discard();
    return true;
}

bool OutputFile::copyIntoTarget(std::string& error)
{
    // No signal may end the run half way through the copy, which would
    // leave the file part old, part new: one that comes now takes effect
    // once the file holds the one or the other.
    SignalsHeld held;
    const int source = ::openat(directory_, temporaryName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) {
        return fail(error, errno);
    }
    struct stat old {};
    struct stat made {};
    int code = ::fstat(target_, &old) != 0 || ::fstat(source, &made) != 0 ? errno : 0;
    if (code == 0) {
        code = reserveSpace(target_, old.st_size, made.st_size);
    }
    if (code != 0) {
        // Nothing of the file has been written over: it keeps its old bytes.
        // It is not replaced by the temporary file either, which would make
        // it another file (and cannot be done to a file mounted over its
        // name).
        ::close(source);
        return fail(error, code);
    }
    code = copyBytes(source, target_);
    ::close(source);
    if (code == 0 && ::ftruncate(target_, made.st_size) != 0) {
        code = errno;
    }
    if (code == 0) {
        // A network file system tells of a write it could not make when the
        // file is closed. The copy of the descriptor keeps the file at hand
        // for that case.
        const int spare = ::fcntl(target_, F_DUPFD_CLOEXEC, 3);
        code = ::close(target_) == 0 ? 0 : errno;
        target_ = spare;
    }
    if (code != 0) {
        return replaceAfterFailedCopy(error, code, old);
    }
    return true;
}

// The copy failed part way (an I/O error, or a file system that could not
// keep the room reserved, as a copy-on-write one may not): the file holds a
// mix of old and new. The temporary file holds the whole output, so it takes
// the file's place, as near the file as the user may make it; the old file,
// still seen through other names or a mount over the name, is emptied, so
// that no name shows a mix.
bool OutputFile::replaceAfterFailedCopy(std::string& error, int code, const struct stat& old)
{
    bool replaced = false;
    const int made = ::openat(directory_, temporaryName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (made >= 0) {
        takeIdentity(target_, old, made);
        replaced = ::renameat(directory_, temporaryName_.c_str(), directory_, name_.c_str()) == 0;
        ::close(made);
    }
    if (replaced) {
        releaseSignalSlot(signalSlot_);
        temporaryName_.clear();
    }
    if (target_ >= 0) {
        // Cutting needs no room, so it succeeds where the writes did not.
        static_cast<void>(::ftruncate(target_, 0));
    }
    replacedByNewFile_ = replaced;
    error = "cannot write into " + quoted(path_) + ": " + std::strerror(code != 0 ? code : EIO) +
            (replaced ? " (a new file that holds the whole output took its place)"
                      : " (it is left empty: no new file could take its place)");
    discard();
    return false;
}

void OutputFile::closeDescriptors()
{
    if (target_ >= 0) {
        ::close(target_);
        target_ = -1;
    }
    if (directory_ >= 0) {
        ::close(directory_);
        directory_ = -1;
    }
}

void OutputFile::discard()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporaryName_.empty()) {
        SignalsHeld held;
        ::unlinkat(directory_, temporaryName_.c_str(), 0);
        releaseSignalSlot(signalSlot_);
        temporaryName_.clear();
    }
    closeDescriptors();
}

bool publishOutputs(OutputFile* const* outputs, size_t count, std::string& error)
{
    std::string written;
    std::string notWritten;
    bool failed = false;
    for (size_t i = 0; i < count; ++i) {
        OutputFile& output = *outputs[i];
        // After a failure the files still to be put in place stay as they
        // were; an output written directly has had its bytes as the run
        // went, and is finished all the same.
        bool done = false;
        if (!failed || output.writesDirectly()) {
            std::string why;
            done = output.finish(why) && output.publish(why);
            if (!done && !failed) {
                failed = true;
                error = why;
            }
        } else {
            output.discard();
        }
        // A name that a new file with the whole output took is written, if
        // not as the file it was.
        std::string& list = done || output.replacedByNewFile() ? written : notWritten;
        list += (list.empty() ? "" : ", ") + quoted(output.path());
    }
    if (failed && count > 1) {
        if (!written.empty()) {
            error += "; written: " + written;
        }
        error += "; not written: " + notWritten;
    }
    return !failed;
}
