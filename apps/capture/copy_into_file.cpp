#include "capture/copy_into_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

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

} // namespace

int reserveRoom(int fd, off_t oldLength, off_t length)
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

int copyWholeFile(int source, int target)
{
    std::vector<char> buffer(1 << 16);
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(source, buffer.data(), buffer.size(), offset);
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
    // The mode comes last, as a change of owner clears the set-user-ID and
    // set-group-ID bits.
    ::fchmod(made, old.st_mode & 07777);
}
