#pragma once

// dodeca-capture run as a user runs it, in a folder of its own: what both
// capture test programs share.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A fresh, empty directory that is removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The names of what it holds, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

std::string readText(const std::filesystem::path& path);
std::vector<uint8_t> readBytes(const std::filesystem::path& path);

struct CaptureRun {
    int status = -1; // exit status, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// What a test changes in the tool's process just before it starts (a limit,
// the user, a closed descriptor), once its descriptors and folder are set.
using ChildSetUp = std::function<void()>;

// The build's dodeca-capture.
std::filesystem::path captureProgram();

// Start `program` (the build's dodeca-capture unless given) in `workDir`
// with `args`, standard output on `outFd` (closed when -1) and standard
// error on `errFd` (discarded when -1); the caller waits for it.
pid_t startCapture(const std::filesystem::path& workDir, const std::vector<std::string>& args, int outFd,
                   int errFd = -1, const ChildSetUp& setUp = {},
                   const std::filesystem::path& program = captureProgram());

// Run dodeca-capture in `workDir` with `args` to its end. Its standard
// output goes to `stdoutPath` when given, otherwise it is collected; its
// standard error is collected.
CaptureRun runCapture(const std::filesystem::path& workDir, const std::vector<std::string>& args,
                      const char* stdoutPath = nullptr, const ChildSetUp& setUp = {},
                      const std::filesystem::path& program = captureProgram());
