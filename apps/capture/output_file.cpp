#include "capture/output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "capture/copy_into_file.h"
#include "capture/final_name.h"
#include "capture/temporary_file.h"

namespace {

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Say why `output` cannot be written, and leave nothing of it behind.
bool fail(OutputFile& output, std::string& error, int code, const char* why = nullptr)
{
    error = "cannot write " + quoted(output.path) + ": " + std::strerror(code != 0 ? code : EIO);
    if (why != nullptr) {
        error += std::string(" (") + why + ")";
    }
    discardOutput(output);
    return false;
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

// A socket is written by connecting to it, as open() cannot open one. Its
// address is the name in /proc of a descriptor of the socket's file opened
// O_PATH, so that a socket at a path of any length fits in sun_path.
int connectSocket(int directory, const std::string& name, bool follow)
{
    const int file = ::openat(directory, name.c_str(), O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (file < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d", file);
    int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket >= 0 && ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int code = errno;
        ::close(socket);
        socket = -1;
        errno = code;
    }
    const int code = errno;
    ::close(file);
    errno = code;
    return socket;
}

// Make the output's stream of the descriptor `fd` (-1 with errno set when
// it could not be had), which the stream then owns. A descriptor open only
// for reading (/dev/stdin, or a closed standard output held by /dev/null)
// refuses writes as write() would say.
bool adoptDescriptor(OutputFile& output, int fd, std::string& error)
{
    if (fd < 0) {
        return fail(output, error, errno);
    }
    if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        ::close(fd);
        return fail(output, error, EBADF);
    }
    output.stream = ::fdopen(fd, "wb");
    if (output.stream == nullptr) {
        const int code = errno;
        ::close(fd);
        return fail(output, error, code);
    }
    return true;
}

bool openDirectly(OutputFile& output, const FinalName& found, std::string& error)
{
    int fd = found.descriptorName ? duplicateOwnDescriptor(found.name, found.status) : -1;
    if (fd < 0 && S_ISSOCK(found.status.st_mode)) {
        fd = connectSocket(output.directory, output.name, found.descriptorName);
    } else if (fd < 0) {
        // A descriptor's name must be followed; anything else is what was
        // just looked at, not a link put in its place since.
        const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (found.descriptorName ? 0 : O_NOFOLLOW) |
                          (S_ISREG(found.status.st_mode) ? O_TRUNC : 0);
        fd = ::openat(output.directory, output.name.c_str(), flags);
    }
    return adoptDescriptor(output, fd, error);
}

bool createTemporary(OutputFile& output, std::string& error)
{
    // A new file is the temporary file renamed, so it is created as a plain
    // create in the target's folder would create the target: mode 0666
    // under the umask, and the folder's default ACL. The temporary file of a
    // rewrite only carries the bytes, and is the user's alone.
    const mode_t mode = output.method == OutputMethod::create ? 0666 : 0600;
    return adoptDescriptor(output, createTemporaryFile(output.directory, mode, output.temporary), error);
}

// The copy failed part way (an I/O error, or a file system that could not
// keep the room reserved, as a copy-on-write one may not): the file holds a
// mix of old and new. The temporary file holds the whole output, so it takes
// the file's place, as near the file as the user may make it; the old file,
// still seen through other names or a mount over the name, is emptied, so
// that no name shows a mix.
bool replaceAfterFailedCopy(OutputFile& output, std::string& error, int code, const struct stat& old)
{
    takeIdentity(output.target, old, ::fileno(output.stream));
    output.replacedByNewFile = renameTemporaryFile(output.temporary, output.name.c_str()) == 0;
    if (output.target >= 0) {
        // Cutting needs no room, so it succeeds where the writes did not.
        static_cast<void>(::ftruncate(output.target, 0));
    }
    error = "cannot write into " + quoted(output.path) + ": " + std::strerror(code != 0 ? code : EIO) +
            (output.replacedByNewFile ? " (a new file that holds the whole output took its place)"
                                      : " (it is left empty: no new file could take its place)");
    discardOutput(output);
    return false;
}

bool copyWhileSignalsHeld(OutputFile& output, std::string& error)
{
    const int made = ::fileno(output.stream);
    struct stat old {};
    struct stat whole {};
    int code = ::fstat(output.target, &old) != 0 || ::fstat(made, &whole) != 0 ? errno : 0;
    if (code == 0) {
        code = reserveRoom(output.target, old.st_size, whole.st_size);
    }
    if (code != 0) {
        // Nothing of the file has been written over: it keeps its old bytes.
        // It is not replaced by the temporary file either, which would make
        // it another file (and cannot be done to a file mounted over its
        // name).
        return fail(output, error, code);
    }
    code = copyWholeFile(made, output.target);
    if (code == 0 && ::ftruncate(output.target, whole.st_size) != 0) {
        code = errno;
    }
    if (code == 0) {
        // A network file system tells of a write it could not make when the
        // file is closed. The copy of the descriptor keeps the file at hand
        // for that case.
        const int spare = ::fcntl(output.target, F_DUPFD_CLOEXEC, 3);
        code = ::close(output.target) == 0 ? 0 : errno;
        output.target = spare;
    }
    if (code != 0) {
        return replaceAfterFailedCopy(output, error, code, old);
    }
    return true;
}

// No signal may end the run half way through the copy, which would leave
// the file part old, part new: one that comes now takes effect once the file
// holds the one or the other.
bool copyIntoTarget(OutputFile& output, std::string& error)
{
    const sigset_t held = holdSignals();
    const bool copied = copyWhileSignalsHeld(output, error);
    releaseSignals(held);
    return copied;
}

// Flush the output and put it in place: rename its temporary file, or copy
// it into the target. The result is false, with `error` set, when anything
// failed.
bool putInPlace(OutputFile& output, std::string& error)
{
    int code = output.writeError;
    if (std::fflush(output.stream) != 0 && code == 0) {
        code = errno;
    }
    // The temporary file of a rewrite stays open, to be copied.
    if (output.method != OutputMethod::rewrite) {
        if (std::fclose(output.stream) != 0 && code == 0) {
            code = errno;
        }
        output.stream = nullptr;
    }
    if (code != 0) {
        return fail(output, error, code);
    }
    if (!output.failure.empty()) {
        error = "cannot write " + quoted(output.path) + ": " + output.failure;
        discardOutput(output);
        return false;
    }
    if (output.method == OutputMethod::create) {
        code = renameTemporaryFile(output.temporary, output.name.c_str());
        if (code != 0) {
            return fail(output, error, code);
        }
    }
    if (output.method == OutputMethod::rewrite && !copyIntoTarget(output, error)) {
        return false;
    }
    discardOutput(output);
    return true;
}

} // namespace

OutputFile::~OutputFile()
{
    discardOutput(*this);
}

bool openOutput(OutputFile& output, const std::string& path, std::string& error)
{
    discardOutput(output);
    output.path = path;
    output.writeError = 0;
    output.failure.clear();
    output.replacedByNewFile = false;
    if (path == "-") {
        output.method = OutputMethod::direct;
        return adoptDescriptor(output, ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3), error);
    }
    FinalName found;
    const int code = findFinalName(path, found);
    if (code != 0) {
        return fail(output, error, code);
    }
    output.directory = found.directory;
    output.name = found.name;
    const mode_t type = found.status.st_mode & S_IFMT;
    if (found.descriptorName || (found.exists && type != S_IFREG && type != S_IFDIR)) {
        output.method = OutputMethod::direct;
        return openDirectly(output, found, error);
    }
    if (found.exists && type == S_IFDIR) {
        return fail(output, error, EISDIR);
    }
    if (!found.exists) {
        output.method = OutputMethod::create;
        return createTemporary(output, error);
    }
    // An existing file is rewritten in place at the end, so that it stays the
    // file it is: its inode, owner, group, mode, ACLs, extended attributes,
    // other names and any mount over its name are left as they are. It is
    // opened now, so that a file the user may not write fails before the run.
    // What is decided of it is decided of the file opened.
    output.method = OutputMethod::rewrite;
    output.target =
        ::openat(output.directory, output.name.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (output.target < 0 || ::fstat(output.target, &opened) != 0) {
        return fail(output, error, errno);
    }
    if (!mayReplace(output.directory, opened)) {
        return fail(
            output, error, EPERM,
            "it stands in a sticky directory, where only its owner or the directory's may replace it");
    }
    return createTemporary(output, error);
}

bool isStandardOutput(const OutputFile& output)
{
    if (output.path == "-") {
        return true;
    }
    const int fd = output.method == OutputMethod::rewrite                   ? output.target
                   : output.method == OutputMethod::direct && output.stream ? ::fileno(output.stream)
                                                                            : -1;
    struct stat own {};
    struct stat standard {};
    return fd >= 0 && ::fstat(fd, &own) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 &&
           own.st_dev == standard.st_dev && own.st_ino == standard.st_ino;
}

bool writeOutput(OutputFile& output, const void* data, size_t size)
{
    if (output.stream == nullptr || output.writeError != 0) {
        return false;
    }
    if (std::fwrite(data, 1, size, output.stream) != size) {
        output.writeError = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool describeWriteError(const OutputFile& output, std::string& error)
{
    if (output.writeError == 0) {
        return false;
    }
    error = "cannot write " + quoted(output.path) + ": " + std::strerror(output.writeError);
    return true;
}

void recordOutputFailure(OutputFile& output, const std::string& reason)
{
    if (output.failure.empty()) {
        output.failure = reason;
    }
}

void discardOutput(OutputFile& output)
{
    if (output.stream != nullptr) {
        std::fclose(output.stream);
        output.stream = nullptr;
    }
    removeTemporaryFile(output.temporary);
    for (int* fd : {&output.target, &output.directory}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

bool publishOutputs(OutputFile* const* outputs, size_t count, std::string& error)
{
    std::string written;
    std::string notWritten;
    size_t listed = 0;
    bool failed = false;
    for (size_t i = 0; i < count; ++i) {
        OutputFile& output = *outputs[i];
        if (!isOutputOpen(output)) {
            continue;
        }
        // After a failure the files still to be put in place stay as they
        // were; an output written directly has had its bytes as the run
        // went, and is finished all the same.
        bool done = false;
        if (!failed || output.method == OutputMethod::direct) {
            std::string why;
            done = putInPlace(output, why);
            if (!done && !failed) {
                failed = true;
                error = why;
            }
        } else {
            discardOutput(output);
        }
        // A name that a new file with the whole output took is written, if
        // not as the file it was.
        std::string& list = done || output.replacedByNewFile ? written : notWritten;
        list += (list.empty() ? "" : ", ") + quoted(output.path);
        ++listed;
    }
    if (failed && listed > 1) {
        if (!written.empty()) {
            error += "; written: " + written;
        }
        error += "; not written: " + notWritten;
    }
    return !failed;
}
