/*
 * Runs a program, by default in its own working directory and with captured streams, and gives
 * tests its exit status and output. runCapture opens files for the two streams, passes their
 * descriptors to startCapture, waits for the child and then reads the files back. startCapture
 * only forks and execs, so a direct caller must reap the returned pid. Harness failures are
 * recorded as non-fatal test failures, and the functions still return.
 */
#include "run_capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TemporaryDirectory::TemporaryDirectory()
{
    // mkdtemp replaces the six X characters in place, so afterwards this string holds the real
    // directory name.
    std::string pattern = (fs::temp_directory_path() / "dodeca-capture-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary directory";
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // A test may have taken its own permissions away.
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::vector<std::string> TemporaryDirectory::entries() const
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(path_)) {
        names.push_back(e.path().filename().string());
    }
    // Directory iteration order is unspecified; sorting lets tests compare the result with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path captureProgram()
{
    return DODECA_CAPTURE;
}

pid_t startCapture(const fs::path& workDir, const std::vector<std::string>& args, int outFd, int errFd,
                   const ChildSetUp& setUp, const fs::path& program)
{
    // argv points into these strings, so they must stay alive and unchanged until exec.
    std::vector<std::string> copies = args;
    std::string programName = program.string();
    std::vector<char*> argv{programName.data()};
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A negative errFd discards stderr, while a negative outFd leaves stdout closed. /dev/null
        // is opened first because open takes the lowest free descriptor and could otherwise land
        // on 1.
        const int err = errFd >= 0 ? errFd : ::open("/dev/null", O_WRONLY);
        const bool outSet = outFd >= 0 ? ::dup2(outFd, 1) >= 0 : ::close(1) == 0;
        // _exit skips the exit handlers and stdio buffers inherited from the test process. After
        // chdir, a relative program path resolves against workDir.
        if (err < 0 || !outSet || ::dup2(err, 2) < 0 || ::chdir(workDir.c_str()) != 0) {
            ::_exit(127);
        }
        if (setUp) {
            setUp();
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << programName;
    }
    return pid;
}

CaptureRun runCapture(const fs::path& workDir, const std::vector<std::string>& args, const char* stdoutPath,
                      const ChildSetUp& setUp, const fs::path& program)
{
    TemporaryDirectory streams;
    const std::string outPath = stdoutPath != nullptr ? stdoutPath : (streams.path() / "stdout").string();
    const std::string errPath = (streams.path() / "stderr").string();
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    CaptureRun run;
    if (out < 0 || err < 0) {
        ADD_FAILURE() << "cannot open " << outPath << " and " << errPath;
    } else {
        const pid_t pid = startCapture(workDir, args, out, err, setUp, program);
        int wstatus = 0;
        if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid) {
            // An exit code of 3 gives 3; death by a signal gives -1.
            run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        } else {
            ADD_FAILURE() << "cannot run " << program;
        }
    }
    for (const int fd : {out, err}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (stdoutPath == nullptr) {
        run.out = readText(outPath);
    }
    run.err = readText(errPath);
    return run;
}
