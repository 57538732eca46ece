#include "capture/final_name.h"

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace {

// Open `folder` relative to the folder `from` (the working folder when it
// is -1), which it replaces; 0 or the errno.
int enterFolder(int& from, const std::string& folder)
{
    const int next = ::openat(from >= 0 ? from : AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int code = next < 0 ? errno : 0;
    if (from >= 0) {
        ::close(from);
    }
    from = next;
    return code;
}

bool isInProc(int directory)
{
    struct statfs system {};
    return ::fstatfs(directory, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// Look at `found`: 0 when it is final, -1 when it is a link whose text is
// then in `name`, or the errno.
int lookAt(FinalName& found, std::string& name)
{
    if (::fstatat(found.directory, found.name.c_str(), &found.status, AT_SYMLINK_NOFOLLOW) != 0) {
        found.status = {};
        return errno == ENOENT ? 0 : errno;
    }
    found.exists = true;
    if (!S_ISLNK(found.status.st_mode)) {
        return 0;
    }
    if (isInProc(found.directory)) {
        found.descriptorName = true;
        return ::fstatat(found.directory, found.name.c_str(), &found.status, 0) == 0 ? 0 : errno;
    }
    std::vector<char> text(PATH_MAX);
    const ssize_t length = ::readlinkat(found.directory, found.name.c_str(), text.data(), text.size());
    if (length < 0) {
        return errno;
    }
    name.assign(text.data(), static_cast<size_t>(length));
    found.exists = false;
    return -1;
}

} // namespace

int findFinalName(const std::string& path, FinalName& found)
{
    found = FinalName{};
    std::string name = path;
    int code = 0;
    for (int links = 0;; ++links) {
        const size_t slash = name.rfind('/');
        // A link's text is relative to the folder that holds the link.
        code = enterFolder(found.directory, slash == std::string::npos ? "."
                                            : slash == 0               ? "/"
                                                                       : name.substr(0, slash));
        found.name = slash == std::string::npos ? name : name.substr(slash + 1);
        if (code == 0) {
            code =
                found.name.empty() || found.name == "." || found.name == ".." ? EISDIR : lookAt(found, name);
        }
        // As for the kernel, a chain of more than 40 links is a loop.
        if (code == -1 && links == 40) {
            code = ELOOP;
        }
        if (code != -1) {
            break;
        }
    }
    if (code != 0 && found.directory >= 0) {
        ::close(found.directory);
        found.directory = -1;
    }
    return code;
}

bool nameOneFile(const FinalName& a, const FinalName& b)
{
    const auto same = [](const struct stat& x, const struct stat& y) {
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    };
    if (a.exists && b.exists) {
        return same(a.status, b.status);
    }
    struct stat first {};
    struct stat second {};
    return a.name == b.name && ::fstat(a.directory, &first) == 0 && ::fstat(b.directory, &second) == 0 &&
           same(first, second);
}
