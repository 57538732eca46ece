#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <iostream>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <sched.h>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/run_demo.h"
#include "capture/capture_options.h"
#include "host/console.h"
#include "host/emulated_vga.h"
#include "run_capture.h"
#include "signals/ending_signals.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The whole text that a finished run prints. Tests compare it for equality, so one extra or lost
// byte on the stream fails them.
constexpr char banner[] = "3D transformations - by Vorbelkind\n";
// The address range of one plane; a --vram file holds four of them, 262144 bytes. The value does
// not fit in 16 bits, so a loop up to it needs a wider counter: a uint16_t would wrap to 0 and
// never reach it.
constexpr uint32_t planeBytes = 0x10000;

// Puts each argument in quotes so that empty ones and stray spaces show in a failure: {"--passes",
// " 5"} becomes dodeca-capture '--passes' ' 5'.
std::string describe(const std::vector<std::string>& args)
{
    std::string text = "dodeca-capture";
    for (const std::string& a : args) {
        text += " '" + a + "'";
    }
    return text;
}

// True for exactly one line of text that ends in its newline. "a" fails for want of a newline,
// "a\nb\n" has two, and "\n" alone fails the size check. The empty() test must stay first, because
// back() on an empty string is undefined.
bool isOneLine(const std::string& text)
{
    return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1 &&
           text.size() > 1;
}

// A failed ASSERT returns from this function and not from the test that called it, so the test
// goes on with the failure recorded. The mode of a new file is cut by the umask, which is why
// tests that need an exact mode set it afterwards.
void writeText(const fs::path& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

// ---------------------------------------------------------------------------
// The command line, parsed

struct ParseResult {
    // Says which of the other two fields counts: the tests read options after a success and error
    // after a refusal.
    bool ok;
    CaptureOptions options;
    std::string error;
};

// Runs the parser on a made-up argv. The pointers lead into the strings of `args`, which outlive
// the call, and no null pointer follows the last one, so the argument count is what bounds the
// array.
ParseResult parse(const std::vector<std::string>& args)
{
    std::vector<const char*> argv = {"dodeca-capture"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    ParseResult r;
    r.ok = parseCaptureOptions(static_cast<int>(argv.size()), argv.data(), r.options, r.error);
    return r;
}

// Both ends of the accepted range, 1 and 100000, are here, and the options come in several orders.
// An output that is not asked for must leave its path empty.
TEST(CaptureOptions, AcceptsPassesAndOutputsInAnyOrder)
{
    struct Case {
        std::vector<std::string> args;
        uint32_t passes;
        std::string raw, vram, dac;
    };
    const Case cases[] = {
        {{"--passes", "1"}, 1, "", "", ""},
        {{"--passes", "100000"}, 100000, "", "", ""},
        {{"--passes", "361", "--raw", "R", "--vram", "V", "--dac", "D"}, 361, "R", "V", "D"},
        {{"--dac", "d.bin", "--passes", "7", "--raw", "r.bin"}, 7, "r.bin", "", "d.bin"},
        {{"--vram", "dir/v", "--passes", "42"}, 42, "", "dir/v", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.args));
        const ParseResult r = parse(c.args);
        // Stops the test at the first refused line, since the options of a failed parse are not
        // worth comparing.
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.options.passes, c.passes);
        EXPECT_EQ(r.options.rawPath, c.raw);
        EXPECT_EQ(r.options.vramPath, c.vram);
        EXPECT_EQ(r.options.dacPath, c.dac);
    }
}

const std::vector<std::vector<std::string>> badCommandLines = {
    {},
    {"--raw", "raw.bin", "--vram", "vram.bin", "--dac", "dac.bin"},
    {"--passes", "0", "--raw", "raw.bin", "--vram", "vram.bin", "--dac", "dac.bin"},
    {"--passes", "100001", "--raw", "raw.bin"},
    {"--passes", "abc", "--raw", "raw.bin"},
    {"--passes", "-5", "--raw", "raw.bin"},
    {"--passes", "+5", "--raw", "raw.bin"},
    {"--passes", "1.5", "--raw", "raw.bin"},
    {"--passes", "", "--raw", "raw.bin"},
    {"--passes", " 5", "--raw", "raw.bin"},
    {"--passes", "5 ", "--raw", "raw.bin"},
    {"--passes", "0x10", "--raw", "raw.bin"},
    {"--passes", "1e3", "--raw", "raw.bin"},
    {"--passes", "4294967297", "--raw", "raw.bin"}, // 2^32 + 1
    {"--passes", "18446744073709551617", "--raw", "raw.bin"},
    {"--passes", "2", "--frames", "3", "--raw", "raw.bin"},
    {"--passes=2", "--raw", "raw.bin"},
    {"-p", "2", "--raw", "raw.bin"},
    {"--passes", "2", "--raw", "raw.bin", "extra"},
    {"--raw", "raw.bin", "--passes"},
    {"--passes", "2", "--vram", "vram.bin", "--raw"},
    {"--passes", "2", "--raw", "raw.bin", "--dac"},
    {"--passes", "2", "--passes", "2", "--raw", "raw.bin"},
    {"--passes", "2", "--passes", "3", "--raw", "raw.bin"},
    {"--passes", "2", "--raw", "a.bin", "--raw", "b.bin"},
    {"--passes", "2", "--dac", "a.bin", "--vram", "v.bin", "--dac", "a.bin"},
    {"--passes", "2", "--raw", "same.bin", "--vram", "same.bin"},
    {"--passes", "2", "--vram", "same.bin", "--dac", "same.bin"},
    {"--passes", "2", "--raw", "same.bin", "--dac", "same.bin"},
    {"--passes", "2", "--raw", "", "--vram", "vram.bin"},
    {"--passes", "2", "--ppm"},
    {"--passes", "2", "--ppm", ""},
    {"--passes", "2", "--ppm", "a.ppm", "--ppm", "b.ppm"},
    {"--passes", "2", "--ppm", "same.bin", "--raw", "same.bin"},
};

// Bad only as the file system sees them.
const std::vector<std::vector<std::string>> badToTheTool = {
    {"--passes", "2", "--raw", "same.bin", "--vram", "./same.bin"}, // one file, two names
};

// The message must hold no newline of its own, because what the tool prints for such a line has to
// be one single line on standard error.
TEST(CaptureOptions, RejectsBadCommandLinesWithAMessage)
{
    for (const std::vector<std::string>& args : badCommandLines) {
        SCOPED_TRACE(describe(args));
        const ParseResult r = parse(args);
        EXPECT_FALSE(r.ok);
        if (!r.ok) {
            EXPECT_FALSE(r.error.empty());
            EXPECT_EQ(r.error.find('\n'), std::string::npos);
        }
    }
}

// ---------------------------------------------------------------------------
// The tool, run

TEST(CaptureTool, BadCommandLineGivesStatus2AndOneLineAndNoFile)
{
    // A copy, so that the lines which need the file system to be recognised as bad can be added
    // without touching the parser's list.
    std::vector<std::vector<std::string>> cases = badCommandLines;
    cases.insert(cases.end(), badToTheTool.begin(), badToTheTool.end());
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(describe(args));
        // A new folder for each line, so that a file left by one case cannot be blamed on the
        // next.
        TemporaryDirectory work;
        const CaptureRun run = runCapture(work.path(), args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(isOneLine(run.err)) << "stderr: " << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(work.entries(), std::vector<std::string>{});
    }
}

// Builds the 768 bytes of a --dac file: 256 entries of red, green and blue, in that order. The top
// two bits of the entry choose one of four colour ramps and the low six are the level. Entry 178,
// for example, has 178 >> 6 = 2 and 178 & 63 = 50, so it is {50, 0, 0}, a red.
std::vector<uint8_t> expectedPalette()
{
    std::vector<uint8_t> dac;
    for (int entry = 0; entry < 256; ++entry) {
        const auto level = static_cast<uint8_t>(entry & 63);
        switch (entry >> 6) {
        case 0: dac.insert(dac.end(), {0, 0, level}); break;      // blue
        case 1: dac.insert(dac.end(), {0, level, 0}); break;      // green
        case 2: dac.insert(dac.end(), {level, 0, 0}); break;      // red
        default: dac.insert(dac.end(), {level, level, 0}); break; // yellow
        }
    }
    return dac;
}

// Pixel (x, y) of the page at `page` in a dump of the planes, plane 0 first.
uint8_t dumpPixel(const std::vector<uint8_t>& vram, uint16_t page, int x, int y)
{
    // Four neighbouring pixels share one address, one in each plane: x & 3 picks the plane and x
    // >> 2 the byte in a row of 80. Pixel (5, 2) of page 0x4000 is in plane 1 at 16384 + 160 + 1 =
    // 16545, so at index 65536 + 16545 = 82081. The cast wraps the offset inside its plane, so
    // that it cannot run on into the next one.
    return vram[(x & 3) * planeBytes + static_cast<uint16_t>(page + y * 80 + (x >> 2))];
}

// Follows the display over two passes: the first picture is black, the second is page 0 as the
// dump of the planes holds it, and the page at 0x4000 has been drawn but not yet shown.
TEST(CaptureTool, TwoPassesGiveABlackPictureThenPageZero)
{
    TemporaryDirectory work;
    const CaptureRun run = runCapture(
        work.path(), {"--passes", "2", "--raw", "raw.bin", "--vram", "vram.bin", "--dac", "dac.bin"});
    EXPECT_EQ(run.status, 35);
    EXPECT_EQ(run.out, banner);
    EXPECT_EQ(run.err, "");
    // The listing is compared in alphabetical order, not in the order in which the options were
    // given.
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"dac.bin", "raw.bin", "vram.bin"}));

    const std::vector<uint8_t> raw = readBytes(work.path() / "raw.bin");
    const std::vector<uint8_t> vram = readBytes(work.path() / "vram.bin");
    const std::vector<uint8_t> dac = readBytes(work.path() / "dac.bin");
    // The sizes are asserted before any indexing, because the loops below would read past the end
    // of a short file.
    ASSERT_EQ(raw.size(), 2u * picturePixels);
    ASSERT_EQ(vram.size(), 4u * planeBytes);
    ASSERT_EQ(dac.size(), 768u);

    EXPECT_TRUE(std::all_of(raw.begin(), raw.begin() + picturePixels, [](uint8_t p) { return p == 0; }))
        << "the first picture is black";
    int mismatches = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t shown = raw[picturePixels + y * 320 + x];
            // The order of the two tests matters: the counter goes up only for a pixel that
            // differs. The first five are reported one by one and the rest are merely counted, so
            // a wrong picture does not print 64000 failures.
            if (shown != dumpPixel(vram, 0x0000, x, y) && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") shows " << int{shown} << ", page 0 holds "
                              << int{dumpPixel(vram, 0x0000, x, y)};
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The background's top and bottom bands, red levels 50 and 1.
    EXPECT_EQ(raw[picturePixels], 128 + 50);
    // This is pixel (319, 199) of the second picture. The red ramp of the palette starts at entry
    // 128, so the level is added to that.
    EXPECT_EQ(raw[2 * picturePixels - 1], 128 + 1);
    // The page drawn in the last pass was never shown, and is not page 0.
    bool pagesDiffer = false;
    // Both loops stop at the first difference, which is enough to prove that the two pages are not
    // the same.
    for (int y = 0; y < 200 && !pagesDiffer; ++y) {
        for (int x = 0; x < 320 && !pagesDiffer; ++x) {
            pagesDiffer = dumpPixel(vram, 0x0000, x, y) != dumpPixel(vram, 0x4000, x, y);
        }
    }
    EXPECT_TRUE(pagesDiffer);
    // No page above 0x8000: the clear left it all 0.
    for (int plane = 0; plane < 4; ++plane) {
        const auto first = vram.begin() + plane * planeBytes;
        EXPECT_TRUE(std::all_of(first + 0x8000, first + planeBytes, [](uint8_t b) { return b == 0; }))
            << "plane " << plane;
    }
    EXPECT_EQ(dac, expectedPalette());
}

// The tool's files are what the driver showed and left, pass by pass.
struct InProcessRun {
    // Set by the test before the run; it tells recordPass at which call to stop the driver.
    uint32_t passes = 0;
    // Counts the calls of recordPass so far, the current one included once it has been
    // incremented.
    uint32_t seen = 0;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> vram;
};

// The hook that stands in for the keyboard: it is called once a pass, keeps the picture then on
// show, and its result says whether the run is to end. With passes = 5 the first four calls return
// false; the fifth also copies the planes and returns true. The planes are read inside that last
// call, before runDemo carries on.
bool recordPass(void* context)
{
    InProcessRun& r = *static_cast<InProcessRun*>(context);
    const VgaPicture& picture = emulatedVga().picture;
    r.raw.insert(r.raw.end(), picture.pixels, picture.pixels + picturePixels);
    if (++r.seen < r.passes) {
        return false;
    }
    for (int plane = 0; plane < 4; ++plane) {
        // Goes plane by plane and upwards in each, which is the layout of a --vram file, so the
        // two can be compared as they are.
        for (uint32_t offset = 0; offset < planeBytes; ++offset) {
            r.vram.push_back(readPlaneByte(plane, static_cast<uint16_t>(offset)));
        }
    }
    return true;
}

// Runs the driver a second time inside the test process, with a hook in place of the tool's own
// control, and expects the same bytes from both. The options are given out of their usual order on
// purpose of the comparison, which must not depend on it.
TEST(CaptureTool, FilesMatchTheDriverRunInProcess)
{
    constexpr uint32_t passes = 5;
    TemporaryDirectory work;
    const CaptureRun run =
        runCapture(work.path(), {"--vram", "v", "--passes", std::to_string(passes), "--raw", "r"});
    EXPECT_EQ(run.status, 35);

    // The driver works on state shared by the whole process. It is reset before the run, to start
    // as a new process would, and again after it, so that later tests do not inherit what this run
    // left.
    resetProgramState();
    InProcessRun expected;
    expected.passes = passes;
    setKeyWaitingHook(recordPass, &expected);
    // Keeps the banner of this run out of the test's own output; the captured text is dropped,
    // since other tests check it.
    testing::internal::CaptureStdout();
    const int16_t result = runDemo();
    testing::internal::GetCapturedStdout();
    resetProgramState();
    EXPECT_EQ(result, 35);

    // Compared with == inside EXPECT_TRUE so that a failure does not print hundreds of thousands
    // of byte values.
    EXPECT_TRUE(readBytes(work.path() / "r") == expected.raw);
    EXPECT_TRUE(readBytes(work.path() / "v") == expected.vram);
}

// A single pass ends before any drawn page has been shown, so the file is one picture of zeros and
// nothing more.
TEST(CaptureTool, OnePassShowsOnlyBlack)
{
    TemporaryDirectory work;
    const CaptureRun run = runCapture(work.path(), {"--passes", "1", "--raw", "raw.bin"});
    EXPECT_EQ(run.status, 35);
    EXPECT_EQ(run.out, banner);
    const std::vector<uint8_t> raw = readBytes(work.path() / "raw.bin");
    EXPECT_EQ(raw, std::vector<uint8_t>(picturePixels, 0));
}

TEST(CaptureTool, WithoutOutputsWritesNoFile)
{
    TemporaryDirectory work;
    const CaptureRun run = runCapture(work.path(), {"--passes", "3"});
    EXPECT_EQ(run.status, 35);
    EXPECT_EQ(run.out, banner);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(work.entries(), std::vector<std::string>{});
}

// The banner that cannot be written is the program's failure, which the
// status tells, as it does for --help: there is no line to add. The outputs
// are written all the same, and nothing is left beside them.
TEST(CaptureTool, FullStandardOutputGivesStatus255)
{
    if (::access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool oldFile; // raw.bin holds something before the run
        std::map<std::string, size_t> left;
    };
    const Case cases[] = {
        {"no outputs", {"--passes", "2"}, false, {}},
        {"new files",
         {"--passes", "2", "--raw", "raw.bin", "--dac", "dac.bin"},
         false,
         {{"dac.bin", 768}, {"raw.bin", 2 * picturePixels}}},
        {"an existing file", {"--passes", "3", "--raw", "raw.bin"}, true, {{"raw.bin", 3 * picturePixels}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory work;
        if (c.oldFile) {
            writeText(work.path() / "raw.bin", "old\n");
        }
        const CaptureRun run = runCapture(work.path(), c.args, "/dev/full");
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.err, "");
        std::map<std::string, size_t> left;
        for (const std::string& name : work.entries()) {
            left[name] = readBytes(work.path() / name).size();
        }
        EXPECT_EQ(left, c.left);
    }
}

// The help and the version are the whole of what is asked for: when they
// cannot be written the status says so, as it does for the banner.
TEST(CaptureTool, UnwrittenHelpOrVersionGivesStatus255)
{
    if (::access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    struct Case {
        const char* what;
        const char* option;
        bool closed; // standard output closed rather than full
        int status;
    };
    const Case cases[] = {
        {"--help on a full disk", "--help", false, 255},
        {"-h on a full disk", "-h", false, 255},
        {"--version on a full disk", "--version", false, 255},
        {"--help with standard output closed", "--help", true, 255},
        {"--version with standard output closed", "--version", true, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory work;
        // A null path leaves standard output captured in run.out. For the closed cases the set-up
        // function then closes descriptor 1 in the child, so the tool starts without one.
        const CaptureRun run = runCapture(work.path(), {c.option}, c.closed ? nullptr : "/dev/full", [&] {
            if (c.closed) {
                ::close(1);
            }
        });
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(work.entries(), std::vector<std::string>{});
    }
    // Written, they give 0.
    for (const char* option : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(option);
        TemporaryDirectory work;
        const CaptureRun run = runCapture(work.path(), {option});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("dodeca-capture"), std::string::npos);
    }
}

TEST(CaptureTool, UnwritableOutputGivesStatus2AndLeavesNothing)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* folder; // made before the run, and empty after it
        bool readOnly;      // the folder may not be written, which binds all but the superuser
    };
    const Case cases[] = {
        {"raw in a missing directory", {"--passes", "2", "--raw", "missing/raw.bin"}, "sub", false},
        {"vram in a missing directory",
         {"--passes", "2", "--raw", "raw.bin", "--vram", "missing/v.bin"},
         "sub",
         false},
        {"dac in a missing directory",
         {"--passes", "2", "--raw", "raw.bin", "--vram", "vram.bin", "--dac", "missing/d.bin"},
         "sub",
         false},
        {"dac onto a directory",
         {"--passes", "2", "--raw", "raw.bin", "--vram", "vram.bin", "--dac", "sub"},
         "sub",
         false},
        {"raw onto a directory", {"--passes", "2", "--raw", "sub", "--dac", "dac.bin"}, "sub", false},
        {"vram in a read-only directory",
         {"--passes", "2", "--raw", "raw.bin", "--vram", "locked/v.bin"},
         "locked",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readOnly && ::geteuid() == 0) {
            std::cout << "skipped \"" << c.name << "\": permissions do not bind the superuser\n";
            continue;
        }
        TemporaryDirectory work;
        const fs::path folder = work.path() / c.folder;
        fs::create_directory(folder);
        if (c.readOnly) {
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        }
        const CaptureRun run = runCapture(work.path(), c.args);
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(isOneLine(run.err)) << "stderr: " << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(work.entries(), std::vector<std::string>{c.folder});
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

TEST(CaptureTool, ClosedPipeOnStandardOutputGivesStatus255AndCompleteFiles)
{
    TemporaryDirectory work;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::close(pipeFds[0]); // nobody reads: the banner's write fails with EPIPE
    // startCapture takes a descriptor for standard output, which runCapture's file name could not
    // express: this pipe must have no reader from the start.
    const pid_t pid =
        startCapture(work.path(), {"--passes", "2", "--raw", "raw.bin", "--dac", "dac.bin"}, pipeFds[1]);
    ::close(pipeFds[1]);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    // A write to a pipe without a reader raises SIGPIPE, whose default action would end the tool
    // by signal. The test asks for a normal exit, with both files complete and in place although
    // the banner was lost.
    ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
    EXPECT_EQ(WEXITSTATUS(wstatus), 255);
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"dac.bin", "raw.bin"}));
    EXPECT_EQ(fs::file_size(work.path() / "raw.bin"), 2u * 64000u);
}

// ---------------------------------------------------------------------------
// Where the outputs go, and what is left when a run goes wrong

std::vector<uint8_t> readAll(int fd)
{
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    ssize_t got = 0;
    // Ends at end of file and also at an error, such as an empty non-blocking descriptor. On a
    // blocking pipe, end of file comes once every write end is closed, so a caller that holds one
    // must close it first.
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

std::vector<uint8_t> asBytes(const std::string& text)
{
    // Goes by the string's length and not by a terminator, so the zero bytes with which the
    // palette begins are kept.
    return {text.begin(), text.end()};
}

// dodeca-capture with its standard output on a pipe that is already full:
// the banner's write waits until the test reads. The run is then over and
// every output complete, but none is put in place yet, for as long as the
// test takes to act.
class HeldRun {
public:
    // The pipe has to be full before the tool starts; otherwise the banner would go straight
    // through and nothing would hold the run. If no pipe can be made, pid_ stays -1 and the
    // destructor has no child to wait for.
    HeldRun(const fs::path& workDir, const std::vector<std::string>& args, const ChildSetUp& setUp = {})
    {
        // Close-on-exec keeps these two descriptors out of the tool, which is to know the pipe as
        // its standard output alone.
        if (::pipe2(ends_, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        // Non-blocking while it is being filled: on a blocking pipe the write that finds no room
        // would stop the test itself for good.
        const int flags = ::fcntl(ends_[1], F_GETFL);
        ::fcntl(ends_[1], F_SETFL, flags | O_NONBLOCK);
        const std::vector<char> page(4096, 'x');
        while (::write(ends_[1], page.data(), page.size()) > 0) {
        }
        // A write of 4096 bytes to a non-blocking pipe is taken whole or not at all, so the loop
        // above can stop with up to 4095 bytes of room, more than the banner needs. Single bytes
        // fill that rest.
        while (::write(ends_[1], page.data(), 1) > 0) {
        }
        // The tool shares this end's mode: its write must wait, not fail.
        ::fcntl(ends_[1], F_SETFL, flags);
        // Standard error goes to a file in a folder of its own, not in the work folder, where it
        // would count among the entries that waitForEntries looks for.
        const int err = ::open((streams_.path() / "stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        pid_ = startCapture(workDir, args, ends_[1], err, setUp);
        ::close(err);
    }
    // Also serves a test that leaves early through a failed ASSERT: without the release the tool
    // would stay blocked on the full pipe and never be waited for. release() marks the write end
    // as closed, so the loop does not close it twice.
    ~HeldRun()
    {
        if (pid_ > 0 && !ended_) {
            release();
        }
        for (const int fd : ends_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    // Wait until `work` holds `count` entries; false when the tool ended
    // before that.
    bool waitForEntries(const TemporaryDirectory& work, size_t count)
    {
        while (work.entries().size() < count) {
            // Polls without blocking, once a millisecond. When the child has been collected here,
            // ended_ records it, so that release() and the destructor do not wait for the same
            // process again.
            if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
                ended_ = true;
                return false;
            }
            ::usleep(1000);
        }
        return true;
    }
    // For use between a successful waitForEntries() and release(): until the child has been waited
    // for, its process number cannot pass to another process.
    void sendSignal(int signal) const { ::kill(pid_, signal); }
    // Let the banner through, read the pipe to its end and wait for the
    // tool; its wait status.
    int release()
    {
        ::close(ends_[1]);
        // Tells the destructor that this end is closed already. The close must come before the
        // read below, which would otherwise wait for an end of file that the test itself holds
        // back.
        ends_[1] = -1;
        // Takes out the filler, which makes room for the banner and lets the tool go on, then
        // reads until the tool has closed its end. Waiting for the child first would deadlock,
        // since it cannot finish while the pipe is full.
        readAll(ends_[0]);
        if (!ended_ && ::waitpid(pid_, &status_, 0) == pid_) {
            ended_ = true;
        }
        return status_;
    }
    // Complete once release() has returned; before that the tool may still have its message to
    // write.
    std::string err() const { return readText(streams_.path() / "stderr"); }

private:
    TemporaryDirectory streams_;
    int ends_[2] = {-1, -1};
    pid_t pid_ = -1;
    int status_ = -1;
    bool ended_ = false;
};

// An end by signal counts as false: WEXITSTATUS has a meaning only after WIFEXITED has said yes.
bool exitedWith(int wstatus, int status)
{
    return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == status;
}

// Writes names as the tool's error message lists them: {"v.bin", "d.bin"} becomes 'v.bin',
// 'd.bin', and an empty list becomes an empty string.
std::string quotedList(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "'" : ", '") + name + "'";
    }
    return text;
}

// What a symbolic link says; "(not a link)" when the name is no longer one.
fs::path linkText(const fs::path& path)
{
    std::error_code error;
    // The overload with an error code, because a name that has stopped being a link is a result to
    // report here and not an exception.
    const fs::path text = fs::read_symlink(path, error);
    return error ? fs::path("(not a link)") : text;
}

// Signals that end the tool leave no core file in the test's folder, and
// under AddressSanitizer the faults end it as themselves rather than by the
// SIGABRT of a sanitizer's report.
const ChildSetUp asPlainProcess = [] {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    const char* given = std::getenv("ASAN_OPTIONS");
    // The caller's own options are kept and these are put after them. They go into the child's
    // environment before the tool starts, since the sanitizer reads them at start-up.
    const std::string options = std::string(given != nullptr ? given : "") +
                                ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
};

TEST(CaptureTool, OutputThatIsNoFileIsWrittenInPlace)
{
    enum class Kind { fifo, socket, link, descriptor };
    struct Case {
        const char* what;
        Kind kind;
        std::string name;   // given to --dac
        std::string linkTo; // for Kind::link
        bool toStandardOutput;
    };
    const Case cases[] = {
        {"a FIFO", Kind::fifo, "fifo", "", false},
        {"a socket", Kind::socket, "socket", "", false},
        {"a socket of a name longer than an address holds", Kind::socket, std::string(200, 's'), "", false},
        {"a link to /dev/null", Kind::link, "null", "/dev/null", false},
        {"a link to /dev/stdout", Kind::link, "out", "/dev/stdout", true},
        {"/dev/fd/1", Kind::descriptor, "/dev/fd/1", "", true},
    };
    const std::vector<uint8_t> palette = expectedPalette();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory work;
        const fs::path where = work.path() / c.name;
        int reader = -1;
        switch (c.kind) {
        case Kind::fifo:
            ASSERT_EQ(::mkfifo(where.c_str(), 0600), 0);
            reader = ::open(where.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            break;
        case Kind::socket: {
            reader = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // A name too long for an address is bound short, then renamed:
            // the socket is its file, whatever the file's name.
            const fs::path bound =
                where.string().size() < sizeof address.sun_path ? where : work.path() / "s";
            ASSERT_LT(bound.string().size(), sizeof address.sun_path);
            std::strcpy(address.sun_path, bound.c_str());
            ASSERT_EQ(::bind(reader, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(reader, 1), 0);
            fs::rename(bound, where);
            break;
        }
        case Kind::link: fs::create_symlink(c.linkTo, where); break;
        case Kind::descriptor: break;
        }
        const std::vector<std::string> before = work.entries();

        const CaptureRun run = runCapture(work.path(), {"--passes", "1", "--dac", c.name});
        EXPECT_EQ(run.status, 35) << run.err;
        EXPECT_EQ(work.entries(), before) << "nothing made beside it";
        if (c.kind == Kind::fifo) {
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(where)));
            EXPECT_TRUE(readAll(reader) == palette) << "what the FIFO's reader got";
        }
        if (c.kind == Kind::socket) {
            EXPECT_TRUE(fs::is_socket(fs::symlink_status(where)));
            // The tool has ended: a connection it made is waiting.
            const int connection = ::accept4(reader, nullptr, nullptr, SOCK_CLOEXEC);
            EXPECT_GE(connection, 0) << "the tool never connected";
            if (connection >= 0) {
                EXPECT_TRUE(readAll(connection) == palette) << "what the socket's peer got";
                ::close(connection);
            }
        }
        if (c.kind == Kind::link) {
            EXPECT_EQ(linkText(where), c.linkTo);
        }
        if (c.toStandardOutput) {
            // The banner goes to standard error, so that the output alone is
            // on standard output.
            EXPECT_TRUE(asBytes(run.out) == palette) << "standard output: " << run.out.size() << " bytes";
            EXPECT_EQ(run.err, banner);
        }
        if (reader >= 0) {
            ::close(reader);
        }
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// An output on standard output holds that output alone: the banner goes to
// standard error, whether the output names standard output ("-",
// /dev/stdout, /dev/fd/1) or is another name of the file standard output
// writes.
TEST(CaptureTool, OutputOnStandardOutputSendsTheBannerToStandardError)
{
    struct Case {
        const char* what;
        std::vector<std::string> option; // the output, with "OUT" for its name
        const char* name;                // what OUT is given as
        bool stdoutIsTheFile;            // standard output goes to work/out.bin
    };
    const Case cases[] = {
        {"a PNG on /dev/stdout", {"--png", "OUT", "--frame", "2"}, "/dev/stdout", false},
        {"a GIF on /dev/stdout", {"--gif", "OUT"}, "/dev/stdout", false},
        {"PPM images on -", {"--ppm", "OUT"}, "-", false},
        {"the pictures on /dev/stdout", {"--raw", "OUT"}, "/dev/stdout", false},
        {"the pictures on -", {"--raw", "OUT"}, "-", false},
        {"a PNG on -", {"--png", "OUT", "--frame", "1"}, "-", false},
        {"the palette on /dev/fd/1", {"--dac", "OUT"}, "/dev/fd/1", false},
        {"the palette on -, standard output a file", {"--dac", "OUT"}, "-", true},
        {"the file standard output writes, by its name", {"--vram", "OUT"}, "out.bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto withName = [&](const std::string& name) {
            std::vector<std::string> args = {"--passes", "3"};
            for (const std::string& a : c.option) {
                args.push_back(a == "OUT" ? name : a);
            }
            return args;
        };
        TemporaryDirectory reference;
        ASSERT_EQ(runCapture(reference.path(), withName("ref")).status, 35);
        const std::vector<uint8_t> expected = readBytes(reference.path() / "ref");

        TemporaryDirectory work;
        const std::string outFile = (work.path() / "out.bin").string();
        const CaptureRun run =
            runCapture(work.path(), withName(c.name), c.stdoutIsTheFile ? outFile.c_str() : nullptr);
        EXPECT_EQ(run.status, 35) << run.err;
        EXPECT_EQ(run.err, banner);
        const std::vector<uint8_t> got = c.stdoutIsTheFile ? readBytes(outFile) : asBytes(run.out);
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected) << "standard output holds more than the output";
    }
}

TEST(CaptureTool, TwoOutputsOnStandardOutputAreRefused)
{
    struct Case {
        const char* what;
        std::vector<std::string> outputs;
        bool stdoutIsTheFile; // standard output goes to work/out.bin
    };
    const Case cases[] = {
        {"- twice", {"--raw", "-", "--vram", "-"}, false},
        {"- and /dev/stdout", {"--raw", "-", "--dac", "/dev/stdout"}, false},
        {"/dev/fd/1 and -", {"--png", "/dev/fd/1", "--frame", "0", "--gif", "-"}, false},
        {"- for the GIF and the PPM images", {"--gif", "-", "--ppm", "-"}, false},
        {"- and the file standard output writes", {"--raw", "-", "--dac", "out.bin"}, true},
        {"/dev/stdout and the file standard output writes",
         {"--raw", "out.bin", "--dac", "/dev/stdout"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory work;
        std::vector<std::string> args = {"--passes", "2"};
        args.insert(args.end(), c.outputs.begin(), c.outputs.end());
        const std::string outFile = (work.path() / "out.bin").string();
        const CaptureRun run = runCapture(work.path(), args, c.stdoutIsTheFile ? outFile.c_str() : nullptr);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(isOneLine(run.err)) << run.err;
        if (c.stdoutIsTheFile) {
            EXPECT_EQ(readText(outFile), "");
            EXPECT_EQ(work.entries(), std::vector<std::string>{"out.bin"});
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(work.entries(), std::vector<std::string>{});
        }
    }
}

TEST(CaptureTool, CharacterDeviceIsWrittenInPlace)
{
    TemporaryDirectory work;
    const fs::path device = work.path() / "null";
    // Makes a second null device (major 1, minor 3 on Linux) inside the work folder. Here the
    // given name is the device itself and not a link to it, so a rename would replace it, and the
    // system's own /dev/null is not put at risk.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here (it needs CAP_MKNOD): " << std::strerror(errno);
    }
    const CaptureRun run = runCapture(work.path(), {"--passes", "2", "--raw", "null", "--vram", "v.bin"});
    EXPECT_EQ(run.status, 35) << run.err;
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(device)));
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"null", "v.bin"}));
}

// Every symbolic link keeps its text and every group of hard links stays one
// file: what the links lead to is what is written.
TEST(CaptureTool, LinkedNamesLeadToTheFileWritten)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* given;  // the name given to --raw
        const char* holder; // the file that must then hold the pictures
    };
    // The short old text lets the size check tell whether the file was really written.
    const auto realFile = [](const fs::path& d) { writeText(d / "real.bin", "old\n"); };
    const Case cases[] = {
        {"a link to a file",
         [&](const fs::path& d) {
             realFile(d);
             fs::create_symlink("real.bin", d / "link");
         },
         "link", "real.bin"},
        {"a link to no file yet", [](const fs::path& d) { fs::create_symlink("new.bin", d / "link"); },
         "link", "new.bin"},
        {"links through a folder and back",
         [&](const fs::path& d) {
             realFile(d);
             fs::create_directory(d / "sub");
             fs::create_symlink("../real.bin", d / "sub" / "back");
             fs::create_symlink("sub/back", d / "link");
         },
         "link", "real.bin"},
        {"an absolute link",
         [&](const fs::path& d) {
             realFile(d);
             fs::create_symlink(d / "real.bin", d / "link");
         },
         "link", "real.bin"},
        {"a hard link",
         [&](const fs::path& d) {
             realFile(d);
             fs::create_hard_link(d / "real.bin", d / "twin");
         },
         "twin", "real.bin"},
        {"a link to a hard link",
         [&](const fs::path& d) {
             realFile(d);
             fs::create_hard_link(d / "real.bin", d / "twin");
             fs::create_symlink("twin", d / "link");
         },
         "link", "real.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory work;
        c.make(work.path());
        std::vector<std::string> entries = work.entries();
        // In the case of a link to no file yet, the run is to create the file, so its name is
        // added to the expected listing, which is then sorted again to match the order of
        // entries().
        if (!fs::exists(work.path() / c.holder)) {
            entries.push_back(c.holder);
            std::sort(entries.begin(), entries.end());
        }
        std::vector<std::pair<fs::path, fs::path>> links;
        std::vector<std::pair<fs::path, fs::path>> sameFiles;
        std::vector<fs::path> files;
        // Records the state before the run: the text of each link, and each pair of regular files
        // that are one file. For the hard link case that is the single pair of real.bin and twin.
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(work.path())) {
            // Links are tested first, because is_regular_file() follows a link and would count it
            // as the file it leads to.
            if (e.is_symlink()) {
                links.emplace_back(e.path(), fs::read_symlink(e.path()));
            } else if (e.is_regular_file()) {
                for (const fs::path& other : files) {
                    if (fs::equivalent(other, e.path())) {
                        sameFiles.emplace_back(other, e.path());
                    }
                }
                files.push_back(e.path());
            }
        }

        const CaptureRun run = runCapture(work.path(), {"--passes", "2", "--raw", c.given});
        EXPECT_EQ(run.status, 35) << run.err;
        EXPECT_EQ(readBytes(work.path() / c.holder).size(), 2u * picturePixels);
        for (const auto& [link, text] : links) {
            EXPECT_EQ(linkText(link), text) << link;
        }
        for (const auto& [first, second] : sameFiles) {
            EXPECT_TRUE(fs::equivalent(first, second)) << first << " and " << second << " were one file";
            EXPECT_TRUE(readBytes(first) == readBytes(second));
        }
        EXPECT_EQ(work.entries(), entries) << "nothing left beside them";
    }
}

// Two names that end up as one file, whether that file exists yet or not,
// are refused before anything is written; two names of different files are
// not.
TEST(CaptureTool, TwoNamesOfOneFileAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* raw;
        const char* vram;
        bool refused;
    };
    // Makes a set-up for the cases that need a single link. The two pointers are copied into the
    // inner function; they lead to string literals, so they stay valid after this call has
    // returned.
    const auto link = [](const char* text, const char* name) {
        return [=](const fs::path& d) { fs::create_symlink(text, d / name); };
    };
    // The text of a relative link counts from the folder that holds the link. So sub/back with the
    // text ../out.bin leads to out.bin and is refused beside it, while sub/lnk with the text
    // out.bin leads to sub/out.bin, another file, and is accepted. Where the target does not exist
    // yet there is no inode to compare, so the names must be followed.
    const Case cases[] = {
        {"a link to a file not made yet", link("out.bin", "lnk"), "out.bin", "lnk", true},
        {"the link given first", link("out.bin", "lnk"), "lnk", "out.bin", true},
        {"a chain of links to a file not made yet",
         [](const fs::path& d) {
             fs::create_symlink("out.bin", d / "l2");
             fs::create_symlink("l2", d / "l1");
         },
         "out.bin", "l1", true},
        {"a link through a folder and back to a file not made yet",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             fs::create_symlink("../out.bin", d / "sub" / "back");
         },
         "out.bin", "sub/back", true},
        {"an absolute link to a file not made yet",
         [](const fs::path& d) { fs::create_symlink(d / "out.bin", d / "lnk"); }, "out.bin", "lnk", true},
        {"a link to a folder, then the name in it",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             fs::create_symlink("sub", d / "dir");
         },
         "sub/out.bin", "dir/out.bin", true},
        {"two links to one file not made yet",
         [](const fs::path& d) {
             fs::create_symlink("out.bin", d / "a");
             fs::create_symlink("./out.bin", d / "b");
         },
         "a", "b", true},
        {"a link to an existing file",
         [](const fs::path& d) {
             writeText(d / "out.bin", "old\n");
             fs::create_symlink("out.bin", d / "lnk");
         },
         "out.bin", "lnk", true},
        {"a hard link",
         [](const fs::path& d) {
             writeText(d / "out.bin", "old\n");
             fs::create_hard_link(d / "out.bin", d / "twin");
         },
         "out.bin", "twin", true},
        {"a link to another file not made yet", link("other.bin", "lnk"), "out.bin", "lnk", false},
        {"a link named like the file, in another folder",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             fs::create_symlink("out.bin", d / "sub" / "lnk");
         },
         "out.bin", "sub/lnk", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory work;
        c.make(work.path());
        const std::vector<std::string> before = work.entries();
        const CaptureRun run = runCapture(work.path(), {"--passes", "3", "--raw", c.raw, "--vram", c.vram});
        if (c.refused) {
            EXPECT_EQ(run.status, 2);
            EXPECT_TRUE(isOneLine(run.err)) << run.err;
            // The wording is checked as well as the status, because an output that cannot be
            // written also gives 2.
            EXPECT_NE(run.err.find("is given for two outputs"), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(work.entries(), before) << "nothing written";
        } else {
            EXPECT_EQ(run.status, 35) << run.err;
            EXPECT_EQ(readBytes(work.path() / c.raw).size(), 3u * picturePixels);
            EXPECT_EQ(readBytes(work.path() / c.vram).size(), 4u * planeBytes);
        }
    }
}

// Containers mount files over names (/etc/hosts); a rename cannot replace
// such a name, so the file mounted there is written instead.
TEST(CaptureTool, FileMountedOverItsNameIsWrittenInto)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a private mount namespace needs the superuser";
    }
    TemporaryDirectory work;
    writeText(work.path() / "mounted.bin", "old\n");
    writeText(work.path() / "source.bin", "");
    // The names in the set-up are relative to the work folder, where the child already stands.
    const CaptureRun run = runCapture(work.path(), {"--passes", "2", "--raw", "mounted.bin"}, nullptr, [] {
        // The order matters: the child first gets its own mount namespace, then makes every mount
        // in it private, and then lays source.bin over mounted.bin. Without the private step the
        // bind mount could spread back to the namespace of the test. A child that cannot do this
        // leaves with 77, which the test takes as a reason to skip.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("source.bin", "mounted.bin", nullptr, MS_BIND, nullptr) != 0) {
            ::_exit(77);
        }
    });
    if (run.status == 77) {
        GTEST_SKIP() << "no private mount namespace here";
    }
    EXPECT_EQ(run.status, 35) << run.err;
    // The mount exists in the child's namespace alone, so the test finds what was written to
    // mounted.bin in source.bin.
    EXPECT_EQ(readBytes(work.path() / "source.bin").size(), 2u * picturePixels);
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"mounted.bin", "source.bin"}));
}

TEST(CaptureTool, ReplacedFileKeepsItsPermissionBits)
{
    struct Case {
        const char* what;
        bool existing;
        mode_t mode; // of the existing file
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {"a private file", true, 0600, 022, 0600},
        {"a file for the group", true, 0640, 022, 0640},
        {"a file for all but the group", true, 0604, 022, 0604},
        {"a read-only file", true, 0444, 022, 0444},
        {"an executable", true, 0750, 077, 0750},
        {"a file open to all under a strict umask", true, 0666, 077, 0666},
        {"a new file", false, 0, 022, 0644},
        {"a new file under a strict umask", false, 0, 077, 0600},
    };
    // A mode that lets the owner not write binds everyone but the superuser:
    // for them the file is refused before the run and left as it was.
    const bool superuser = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory work;
        const fs::path target = work.path() / "r.bin";
        if (c.existing) {
            writeText(target, "old\n");
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        }
        const bool refused = c.existing && (c.mode & S_IWUSR) == 0 && !superuser;
        const CaptureRun run =
            runCapture(work.path(), {"--passes", "1", "--raw", "r.bin"}, nullptr, [&] { ::umask(c.umask); });
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.expected) << std::oct << (status.st_mode & 07777);
        if (refused) {
            EXPECT_EQ(run.status, 2);
            EXPECT_TRUE(isOneLine(run.err)) << run.err;
            EXPECT_NE(run.err.find("r.bin"), std::string::npos) << run.err;
            EXPECT_EQ(readText(target), "old\n");
            EXPECT_EQ(work.entries(), std::vector<std::string>{"r.bin"}) << "nothing beside it";
        } else {
            EXPECT_EQ(run.status, 35) << run.err;
            EXPECT_EQ(status.st_size, static_cast<off_t>(picturePixels));
        }
    }
}

// A POSIX ACL as the kernel stores it in system.posix_acl_access or
// system.posix_acl_default: a version word, then each entry as its tag, its
// permissions and its user or group, sorted by tag and id.
std::string aclValue(const std::vector<std::array<uint32_t, 3>>& entries)
{
    std::string value;
    // Appends the low byte first: put(6, 2) adds the bytes 06 00. The version takes 4 bytes and an
    // entry 2 + 2 + 4, so the five entries used below make 44 bytes. Entries are written as they
    // come, so the caller must list them in sorted order.
    const auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            value += static_cast<char>((v >> (8 * i)) & 0xff);
        }
    };
    put(2, 4);
    for (const auto& [tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return value;
}

enum AclTag : uint32_t { userObj = 1, user = 2, groupObj = 4, mask = 0x10, other = 0x20 };
// The id in entries that name no user or group, which here are all but the `user` entry.
constexpr uint32_t undefinedId = 0xffffffff;
// Used as a user and as a group number. The number alone is enough for chown and for an ACL.
constexpr uint32_t nobodyId = 65534;

// The value of an extended attribute, or "(none)".
std::string attribute(const fs::path& path, const char* name)
{
    // A file without the attribute, a file system that has no such attributes and a value over
    // 4096 bytes all give "(none)", so two files can be compared where ACLs are not supported.
    std::string value(4096, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    return size < 0 ? "(none)" : value.substr(0, static_cast<size_t>(size));
}

// What identifies a file beyond its contents.
struct Identity {
    ino_t inode;
    uid_t owner;
    gid_t group;
    mode_t mode;
    nlink_t links;
    std::string acl;
    std::string comment;
    bool operator==(const Identity& o) const
    {
        return inode == o.inode && owner == o.owner && group == o.group && mode == o.mode &&
               links == o.links && acl == o.acl && comment == o.comment;
    }
};

// The mask 07777 drops the file type and keeps the permission, set-id and sticky bits. On a file
// with an ACL the group bits of the mode show the ACL's mask entry, so a changed mask appears in
// mode as well as in acl.
Identity identityOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return {status.st_ino,
            status.st_uid,
            status.st_gid,
            status.st_mode & 07777,
            status.st_nlink,
            attribute(path, "system.posix_acl_access"),
            attribute(path, "user.comment")};
}

// An existing file is written into: it stays the file it was, with every
// right and attribute it had. A new file has what a plain create in its
// folder gives it, the folder's default ACL included.
TEST(CaptureTool, OutputKeepsTheTargetsIdentityAndACreateGivesANewFileItsOwn)
{
    struct Case {
        const char* what;
        bool existing;
        std::string acl; // the existing file's access ACL, or the folder's default ACL for a new one
        bool comment;    // a user.comment attribute on the existing file
        bool hardLink;
        bool otherOwner; // the existing file given to nobody (needs the superuser)
    };
    const std::string readWriteForNobody = aclValue({{userObj, 6, undefinedId},
                                                     {user, 6, nobodyId},
                                                     {groupObj, 4, undefinedId},
                                                     {mask, 6, undefinedId},
                                                     {other, 4, undefinedId}});
    // nobody's entry grants 7 but the mask is 4, so the right that results is 7 & 4 = 4, reading
    // alone. Such a file shows whether the entries themselves are kept and not just the rights
    // they amount to.
    const std::string narrowMask = aclValue({{userObj, 6, undefinedId},
                                             {user, 7, nobodyId},
                                             {groupObj, 6, undefinedId},
                                             {mask, 4, undefinedId},
                                             {other, 0, undefinedId}});
    const Case cases[] = {
        {"a file with an ACL for nobody", true, readWriteForNobody, false, false, false},
        {"a file with an ACL whose mask is narrower than its entries", true, narrowMask, false, false, false},
        {"a file with a user attribute", true, "", true, false, false},
        {"a file with an ACL, an attribute and a hard link", true, readWriteForNobody, true, true, false},
        {"a file of another user and group", true, "", false, false, true},
        {"a new file in a folder with a default ACL", false, readWriteForNobody, false, false, false},
        {"a new file in a folder with a narrow default ACL", false, narrowMask, false, false, false},
        {"a new file in a plain folder", false, "", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Passes over this one row and goes on; GTEST_SKIP would end the test and leave the rows
        // after it unrun.
        if (c.otherOwner && ::geteuid() != 0) {
            std::cout << "skipped \"" << c.what << "\": giving a file away needs the superuser\n";
            continue;
        }
        TemporaryDirectory work;
        const fs::path folder = work.path() / "out";
        fs::create_directory(folder);
        const fs::path target = folder / "r.bin";
        Identity before{};
        if (c.existing) {
            writeText(target, "old\n");
            // The mode comes before the ACL, because a later chmod would rewrite the ACL's mask.
            // Setting the first ACL in turn changes the mode, from 0640 to 0664: 6 for the owner,
            // 6 from the mask and 4 for others.
            ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
            if (!c.acl.empty() &&
                ::setxattr(target.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0) != 0) {
                GTEST_SKIP() << "no POSIX ACLs here: " << std::strerror(errno);
            }
            if (c.comment && ::setxattr(target.c_str(), "user.comment", "kept", 4, 0) != 0) {
                GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
            }
            if (c.hardLink) {
                fs::create_hard_link(target, folder / "twin");
            }
            if (c.otherOwner) {
                ASSERT_EQ(::chown(target.c_str(), nobodyId, nobodyId), 0);
            }
            // Taken last, so that the link count of 2, the new owner and the attributes are all
            // part of what must be kept.
            before = identityOf(target);
        } else {
            if (!c.acl.empty() &&
                ::setxattr(folder.c_str(), "system.posix_acl_default", c.acl.data(), c.acl.size(), 0) != 0) {
                GTEST_SKIP() << "no POSIX ACLs here: " << std::strerror(errno);
            }
            // What a plain create in that folder gives, under the same umask.
            const mode_t previous = ::umask(022);
            // O_EXCL makes sure that the file is created now and takes its rights from the folder.
            // It is the model for r.bin, which the child makes in the same folder under the same
            // umask of 022.
            const int fd = ::open((folder / "plain").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            ::umask(previous);
            ASSERT_GE(fd, 0);
            ::close(fd);
            before = identityOf(folder / "plain");
        }

        const CaptureRun run =
            runCapture(work.path(), {"--passes", "2", "--raw", "out/r.bin"}, nullptr, [] { ::umask(022); });
        EXPECT_EQ(run.status, 35) << run.err;
        EXPECT_EQ(readBytes(target).size(), 2u * picturePixels);
        const Identity after = identityOf(target);
        if (c.existing) {
            EXPECT_EQ(after.inode, before.inode) << "the same file";
        } else {
            // The model is another file, so its inode number says nothing about r.bin and is set
            // aside.
            before.inode = after.inode;
        }
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        EXPECT_EQ(after.mode, before.mode) << std::oct << after.mode << " for " << before.mode;
        EXPECT_EQ(after.links, before.links);
        EXPECT_TRUE(after.acl == before.acl) << "the access ACL changed";
        EXPECT_EQ(after.comment, before.comment);
        if (c.hardLink) {
            EXPECT_TRUE(readBytes(folder / "twin") == readBytes(target));
        }
    }
}

// A closed descriptor 0, 1 or 2 is the first that open() hands out: no
// output may take it and get the banner or an error written into it.
TEST(CaptureTool, ClosedStandardStreamsKeepOutOfTheOutputs)
{
    struct Case {
        const char* what;
        std::vector<int> closed;
        int status;
        std::string out;
    };
    // With standard output closed the banner cannot be written, hence 255, yet every output must
    // be complete. With standard error or standard input closed nothing is lost, and the run ends
    // as usual.
    const Case cases[] = {
        {"standard output closed", {1}, 255, ""},   {"standard error closed", {2}, 35, banner},
        {"standard input closed", {0}, 35, banner}, {"standard output and error closed", {1, 2}, 255, ""},
        {"all three closed", {0, 1, 2}, 255, ""},
    };
    const std::vector<std::string> args = {"--passes", "2",     "--png", "p.png", "--frame", "1",
                                           "--raw",    "r.bin", "--dac", "d.bin", "--gif",   "a.gif"};
    TemporaryDirectory reference;
    // A run with all streams open gives the files to compare with, byte by byte: a banner or
    // message that strayed into an output would show as a difference.
    ASSERT_EQ(runCapture(reference.path(), args).status, 35);
    const std::vector<std::string> names = reference.entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory work;
        const CaptureRun run = runCapture(work.path(), args, nullptr, [&] {
            for (const int fd : c.closed) {
                ::close(fd);
            }
        });
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(work.entries(), names);
        for (const std::string& name : names) {
            EXPECT_TRUE(readBytes(work.path() / name) == readBytes(reference.path() / name)) << name;
        }
    }
}

// In a sticky folder (as /tmp) a user may write another's file and still not
// replace it: that must show before the run, not after it.
TEST(CaptureTool, FileThatMayNotBeReplacedFailsBeforeTheRun)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs a file of another user in a sticky folder, which only the superuser can make";
    }
    constexpr uid_t nobody = 65534;
    // The checkout may lie where that user cannot go (a home folder of mode
    // 0700): the user runs a copy of the tool from a folder it can enter.
    TemporaryDirectory tools;
    fs::permissions(tools.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // Entering a folder needs search rights on each one above it, so every parent is checked up to
    // the root, which is its own parent and ends the loop.
    for (fs::path p = tools.path(); p != p.parent_path(); p = p.parent_path()) {
        struct stat folder {};
        if (::stat(p.c_str(), &folder) != 0 || (folder.st_mode & S_IXOTH) == 0) {
            GTEST_SKIP() << "another user cannot enter " << p << ", where the temporary folders are";
        }
    }
    const fs::path program = tools.path() / "dodeca-capture";
    fs::copy_file(captureProgram(), program);
    // Groups first and the user last: after setuid the process would no longer have the right to
    // change its groups. A failure exits with 126, which none of the cases expects.
    const ChildSetUp becomeNobody = [] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(126);
        }
    };
    struct Case {
        const char* what;
        uid_t fileOwner;
        uid_t folderOwner;
        bool replaced;
    };
    // In a sticky folder a file can be renamed over or removed by its owner, by the folder's owner
    // and by the superuser. The child is nobody, so the first case fails on both counts, and each
    // of the others meets one of them.
    const Case cases[] = {
        {"another user's file in another user's folder", 0, 0, false},
        {"the user's own file", nobody, 0, true},
        {"another user's file in the user's own folder", 0, nobody, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory work;
        // Lets nobody pass through the work folder to reach the sticky one.
        fs::permissions(work.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        const fs::path sticky = work.path() / "sticky";
        const fs::path taken = sticky / "taken.bin";
        fs::create_directory(sticky);
        ASSERT_EQ(::chown(sticky.c_str(), c.folderOwner, c.folderOwner), 0);
        // The mode is set apart from the creation of the folder, since there the umask would take
        // bits away. Rights of 0666 on the file below mean that opening it for writing succeeds,
        // so that alone does not reveal the refusal.
        ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
        writeText(taken, "old\n");
        ASSERT_EQ(::chown(taken.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod(taken.c_str(), 0666), 0);

        const CaptureRun run = runCapture(work.path(), {"--passes", "2", "--raw", "sticky/taken.bin"},
                                          nullptr, becomeNobody, program);
        if (c.replaced) {
            EXPECT_EQ(run.status, 35) << run.err;
            EXPECT_EQ(readBytes(taken).size(), 2u * picturePixels);
        } else {
            EXPECT_EQ(run.status, 2);
            // The banner is the sign that the run took place, so an empty standard output shows
            // that the refusal came before it.
            EXPECT_EQ(run.out, "") << "the run began";
            EXPECT_TRUE(isOneLine(run.err)) << run.err;
            EXPECT_NE(run.err.find("cannot write 'sticky/taken.bin': Operation not permitted"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(readText(taken), "old\n");
        }
        // Lists the sticky folder itself, where a temporary file beside the target would lie.
        std::vector<std::string> left;
        for (const fs::directory_entry& e : fs::directory_iterator(sticky)) {
            left.push_back(e.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"taken.bin"});
    }
}

// When putting an output in place fails after others are, those stay: each
// is complete. The rest are not put in place, and the error says which is
// which.
TEST(CaptureTool, LateFailureKeepsTheOutputsAlreadyInPlace)
{
    struct Case {
        const char* blocked; // where a folder appears during the run
        std::vector<std::string> written;
        std::vector<std::string> notWritten;
    };
    // The rows follow the order in which outputs are put in place: raw, vram, dac. What stands
    // before the blocked name is written, and the blocked one and all after it are not.
    const Case cases[] = {
        {"r.bin", {}, {"r.bin", "v.bin", "d.bin"}},
        {"v.bin", {"r.bin"}, {"v.bin", "d.bin"}},
        {"d.bin", {"r.bin", "v.bin"}, {"d.bin"}},
    };
    const std::map<std::string, size_t> sizes = {
        {"r.bin", 2 * picturePixels}, {"v.bin", 4 * planeBytes}, {"d.bin", 768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("a folder put at ") + c.blocked);
        TemporaryDirectory work;
        HeldRun run(work.path(), {"--passes", "2", "--raw", "r.bin", "--vram", "v.bin", "--dac", "d.bin"});
        ASSERT_TRUE(run.waitForEntries(work, 3)) << "the tool ended before making its files";
        // Done while the tool is held, after its checks at the start have passed. The folder takes
        // the final name, so putting the file there fails, and the folder inside it must survive
        // the attempt.
        fs::create_directories(work.path() / c.blocked / "kept");
        EXPECT_TRUE(exitedWith(run.release(), 2));

        const std::string err = run.err();
        EXPECT_TRUE(isOneLine(err)) << err;
        EXPECT_NE(err.find("cannot write '" + std::string(c.blocked) + "': Is a directory"),
                  std::string::npos)
            << err;
        // With v.bin blocked the line holds "cannot write 'v.bin': Is a directory", then ";
        // written: 'r.bin';" and ends in "; not written: 'v.bin', 'd.bin'". When nothing was
        // written that part is absent.
        if (c.written.empty()) {
            EXPECT_EQ(err.find("; written"), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find("; written: " + quotedList(c.written) + ";"), std::string::npos) << err;
        }
        EXPECT_NE(err.find("; not written: " + quotedList(c.notWritten) + "\n"), std::string::npos) << err;
        // The folder at the blocked name counts as an entry too, while the temporary files of the
        // outputs not written must be gone.
        std::vector<std::string> expected = c.written;
        expected.push_back(c.blocked);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(work.entries(), expected);
        for (const std::string& name : c.written) {
            EXPECT_EQ(readBytes(work.path() / name).size(), sizes.at(name)) << name;
        }
        EXPECT_TRUE(fs::exists(work.path() / c.blocked / "kept"));
    }
}

// Folders below `root`, made one level at a time: a path this long can be
// followed only a piece at a time, relative to a folder on the way.
class DeepFolder {
public:
    // Makes all the folders by walking down to the deepest one. The descriptor of that folder is
    // not needed afterwards and is closed.
    DeepFolder(const fs::path& root, std::vector<std::string> levels)
        : root_(root), levels_(std::move(levels))
    {
        const int fd = open(levels_.size(), true);
        EXPECT_GE(fd, 0) << "cannot make the folders";
        ::close(fd);
    }
    // Works from the deepest folder up, since a folder must be empty to be removed. In the test
    // this object is declared after the temporary folder and so is destroyed before it, while the
    // root still exists.
    ~DeepFolder()
    {
        for (size_t depth = levels_.size(); depth > 0; --depth) {
            const int parent = open(depth - 1, false);
            const int folder =
                ::openat(parent, levels_[depth - 1].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // From here the listing owns the descriptor, and closedir closes both. The entries "."
            // and ".." also reach unlinkat, which refuses them, and that is ignored.
            if (DIR* listing = folder >= 0 ? ::fdopendir(folder) : nullptr) {
                while (const dirent* entry = ::readdir(listing)) {
                    ::unlinkat(folder, entry->d_name, 0);
                }
                ::closedir(listing);
            }
            ::unlinkat(parent, levels_[depth - 1].c_str(), AT_REMOVEDIR);
            ::close(parent);
        }
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    // Ends in a slash when there are levels and is empty when there are none, so a file name can
    // be added directly.
    std::string relativePath() const
    {
        std::string path;
        for (const std::string& level : levels_) {
            path += level + "/";
        }
        return path;
    }
    // The names in the deepest folder, and the size of each.
    std::map<std::string, off_t> files() const
    {
        std::map<std::string, off_t> found;
        const int folder = open(levels_.size(), false);
        if (DIR* listing = folder >= 0 ? ::fdopendir(folder) : nullptr) {
            while (const dirent* entry = ::readdir(listing)) {
                struct stat status {};
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != ".." &&
                    ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                    found[entry->d_name] = status.st_size;
                }
            }
            ::closedir(listing);
        }
        return found;
    }

private:
    // Walks down one folder at a time, so no single call gets a path longer than one level below
    // an open folder. At most two descriptors are open at once. The result belongs to the caller
    // and is -1 if a step failed; a depth of 0 gives the root. The result of mkdirat is not looked
    // at, because the openat after it fails if the folder is not there.
    int open(size_t depth, bool make) const
    {
        int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (size_t i = 0; i < depth && fd >= 0; ++i) {
            if (make) {
                ::mkdirat(fd, levels_[i].c_str(), 0755);
            }
            const int next = ::openat(fd, levels_[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        return fd;
    }

    fs::path root_;
    std::vector<std::string> levels_;
};

// A name the file system takes must be taken: the temporary file beside it
// must fit wherever the name fits, however long the name or its path.
TEST(CaptureTool, LongNamesThatFitAreWritten)
{
    struct Case {
        const char* what;
        std::vector<std::string> levels; // the folders, outermost first
        size_t nameLength;
    };
    const std::vector<std::string> twentyLevels(20, std::string(200, 'd'));
    std::vector<std::string> twentyOneLevels = twentyLevels;
    twentyOneLevels.push_back(std::string(72, 'e'));
    // Twenty levels of 200 characters and a slash make 4020, and a name of 74 brings that to 4094.
    // With one more level of 72 and its slash it is 4093, and a name of 1 gives 4094 again. Linux
    // takes paths of up to 4095 characters, so in the last case a temporary path more than one
    // character longer than the output's would not fit.
    const Case cases[] = {
        {"a name of 250 characters", {}, 250},
        {"a name of 255 characters, the most there is", {}, 255},
        {"a path of 4094 characters ending in a long name", twentyLevels, 74},
        {"a path of 4094 characters ending in a short name", twentyOneLevels, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory work;
        const DeepFolder folder(work.path(), c.levels);
        const std::string name(c.nameLength, 'n');
        const std::string path = folder.relativePath() + name;
        if (!c.levels.empty()) {
            // Guards the arithmetic of the table: with a changed level or name the case would no
            // longer test the length it claims.
            ASSERT_EQ(path.size(), 4094u);
        }
        const CaptureRun run = runCapture(work.path(), {"--passes", "1", "--raw", path});
        // Cut short because the message may repeat the whole path.
        EXPECT_EQ(run.status, 35) << run.err.substr(0, 200);
        // Equality of the whole listing proves two things at once: the file has its full size, and
        // no temporary file lies beside it.
        EXPECT_EQ(folder.files(), (std::map<std::string, off_t>{{name, static_cast<off_t>(picturePixels)}}));
    }
}

// ---------------------------------------------------------------------------
// The signals that end a process, as both programs take them over

enum class DefaultAction { ends, stops, none };

// What the default action of `signal` does to a process that raises it.
DefaultAction defaultActionOf(int signal)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        ::signal(signal, SIG_DFL);
        sigset_t nothing;
        sigemptyset(&nothing);
        ::sigprocmask(SIG_SETMASK, &nothing, nullptr);
        ::raise(signal);
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, WUNTRACED) != pid) {
        ADD_FAILURE() << "cannot run a child";
        return DefaultAction::none;
    }
    if (WIFSTOPPED(status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return DefaultAction::stops;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == signal ? DefaultAction::ends : DefaultAction::none;
}

// A handler may be set for it (not for SIGKILL and SIGSTOP, nor for the
// C library's own signals below SIGRTMIN).
bool mayBeCaught(int signal)
{
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && ::sigaction(signal, &current, nullptr) == 0;
}

TEST(EndingSignals, AreTheSignalsThatEndAProcessAndMayBeCaught)
{
    const EndingSignals list = listEndingSignals();
    std::map<int, int> times;
    for (uint32_t i = 0; i < list.count; ++i) {
        ++times[list.signals[i].number];
    }
    for (const auto& [signal, count] : times) {
        EXPECT_TRUE(signal > 0 && signal < NSIG) << signal;
        EXPECT_EQ(count, 1) << "signal " << signal << " listed more than once";
    }
    for (int signal = 1; signal < NSIG; ++signal) {
        SCOPED_TRACE(std::to_string(signal) + " " + ::strsignal(signal));
        const bool ending = defaultActionOf(signal) == DefaultAction::ends && mayBeCaught(signal);
        EXPECT_EQ(times.count(signal) == 1, ending);
    }
}

// Each fault that one instruction can make, in a process that holds every
// signal off; the fault ends it all the same.
struct FaultCase {
    const char* what;
    void (*make)();
};

void storeToUnmappedPage()
{
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) {
        *static_cast<volatile char*>(page) = 1;
    }
}

void loadPastTheEndOfAMappedFile()
{
    const int fd = ::memfd_create("dodeca-test", MFD_CLOEXEC);
    void* page = fd >= 0 ? ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (page != MAP_FAILED) {
        static_cast<void>(*static_cast<volatile char*>(page));
    }
}

#if defined(__x86_64__)
void runUndefinedInstruction()
{
    asm volatile("ud2");
}
void runBreakpoint()
{
    asm volatile("int3");
}
void divideByZero()
{
    int dividend = 1;
    asm volatile("cltd\n\tidivl %1" : "+a"(dividend) : "r"(0) : "edx", "cc");
}
const FaultCase faultCases[] = {
    {"a store to an unmapped page", storeToUnmappedPage},
    {"a load past the end of a mapped file", loadPastTheEndOfAMappedFile},
    {"an undefined instruction", runUndefinedInstruction},
    {"a breakpoint", runBreakpoint},
    {"an integer division by zero", divideByZero},
};
#elif defined(__aarch64__)
void runUndefinedInstruction()
{
    asm volatile("udf #0");
}
void runBreakpoint()
{
    asm volatile("brk #0");
}
// An integer division by zero gives 0 there, with no fault.
const FaultCase faultCases[] = {
    {"a store to an unmapped page", storeToUnmappedPage},
    {"a load past the end of a mapped file", loadPastTheEndOfAMappedFile},
    {"an undefined instruction", runUndefinedInstruction},
    {"a breakpoint", runBreakpoint},
};
#else
const FaultCase faultCases[] = {
    {"a store to an unmapped page", storeToUnmappedPage},
    {"a load past the end of a mapped file", loadPastTheEndOfAMappedFile},
};
#endif

// The signal that ends a process that makes the fault, or 0.
int signalOfFault(const FaultCase& fault)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        fault.make();
        ::_exit(0);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The signals marked as faults are those that no block holds off, which the
// terminal therefore leaves to their default actions.
TEST(EndingSignals, FaultsAreTheSignalsOfAFaultingInstruction)
{
    const EndingSignals list = listEndingSignals();
    std::set<int> marked;
    for (uint32_t i = 0; i < list.count; ++i) {
        if (list.signals[i].fault) {
            marked.insert(list.signals[i].number);
        }
    }
    std::set<int> made;
    for (const FaultCase& fault : faultCases) {
        SCOPED_TRACE(fault.what);
        const int signal = signalOfFault(fault);
        ASSERT_NE(signal, 0) << "the fault did not end the process";
        EXPECT_EQ(marked.count(signal), 1u)
            << signal << " " << ::strsignal(signal) << " is not marked a fault";
        made.insert(signal);
    }
#if defined(__x86_64__)
    // Here every fault can be made: no other signal is one.
    EXPECT_EQ(marked, made);
#endif
}

// Every signal that ends the tool removes its temporary files first, and
// then ends it as the signal would have. Two are ignored instead, and the
// run ends as it would have: SIGPIPE, so that a closed pipe fails the write
// (status 255), and SIGXFSZ, so that a write past the size limit fails with
// the file's name.
TEST(CaptureTool, EndedBySignalLeavesNoTemporaryFile)
{
    const EndingSignals list = listEndingSignals();
    for (uint32_t i = 0; i < list.count; ++i) {
        const int signal = list.signals[i].number;
        SCOPED_TRACE(std::to_string(signal) + " " + ::strsignal(signal));
        const bool ignored = signal == SIGPIPE || signal == SIGXFSZ;
        TemporaryDirectory work;
        HeldRun run(work.path(), {"--passes", "2", "--raw", "raw.bin", "--gif", "a.gif"}, asPlainProcess);
        ASSERT_TRUE(run.waitForEntries(work, 2)) << "the tool ended before making its files";
        run.sendSignal(signal);
        const int status = run.release();
        if (ignored) {
            EXPECT_TRUE(exitedWith(status, 35)) << "wait status " << status;
            EXPECT_EQ(work.entries(), (std::vector<std::string>{"a.gif", "raw.bin"}));
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(work.entries(), std::vector<std::string>{});
        }
    }
}

// /dev/full stands for a full disk, and the file size limit (ulimit -f) for a
// file that may grow no further: either way the error names the file, and
// the run leaves no file behind.
TEST(CaptureTool, WriteErrorNamesTheFileAndLeavesNothing)
{
    if (::access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    struct Case {
        const char* what;
        std::vector<std::string> args;
        rlim_t sizeLimit; // in bytes, 0 for none
        const char* says;
        bool sizeSignalIgnored = false; // as the caller may leave SIGXFSZ
    };
    // Each limit is below what the run would write. The 20 pictures take 1280000 bytes against a
    // limit of 1024000, which 16 of them fill exactly, so the 17th fails; the planes take 262144
    // against 102400, and the palette 768 against 512. By default passing the limit also raises
    // SIGXFSZ, which would end the process, so the message has to appear both with that signal
    // ignored and without.
    const Case cases[] = {
        {"raw past the size limit",
         {"--passes", "20", "--raw", "r.bin"},
         1000 * 1024,
         "cannot write 'r.bin': File too large"},
        {"vram past the size limit",
         {"--passes", "2", "--vram", "v.bin"},
         100 * 1024,
         "cannot write 'v.bin': File too large"},
        {"dac past the size limit",
         {"--passes", "2", "--dac", "d.bin"},
         512,
         "cannot write 'd.bin': File too large"},
        {"png past the size limit",
         {"--passes", "2", "--png", "p.png", "--frame", "1"},
         1024,
         "cannot write 'p.png': File too large"},
        {"gif past the size limit",
         {"--passes", "10", "--gif", "a.gif"},
         4096,
         "cannot write 'a.gif': File too large"},
        {"gif past the size limit, SIGXFSZ ignored",
         {"--passes", "10", "--gif", "a.gif"},
         4096,
         "cannot write 'a.gif': File too large",
         true},
        {"raw on a full disk",
         {"--passes", "2", "--raw", "full"},
         0,
         "cannot write 'full': No space left on device"},
        {"png on a full disk",
         {"--passes", "2", "--png", "full", "--frame", "1"},
         0,
         "cannot write 'full': No space left on device"},
        {"gif on a full disk",
         {"--passes", "10", "--gif", "full"},
         0,
         "cannot write 'full': No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory work;
        // Made in every case, also where it is not used, so that one expected listing serves all
        // rows. The link must come through the failed write with its text unchanged.
        fs::create_symlink("/dev/full", work.path() / "full");
        const CaptureRun run = runCapture(work.path(), c.args, nullptr, [&] {
            if (c.sizeLimit != 0) {
                // Sets the soft and the hard limit in the child, so the files of the test process
                // are not bound by it.
                const rlimit limit{c.sizeLimit, c.sizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (c.sizeSignalIgnored) {
                ::signal(SIGXFSZ, SIG_IGN);
            }
        });
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(isOneLine(run.err)) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(work.entries(), std::vector<std::string>{"full"});
        EXPECT_EQ(linkText(work.path() / "full"), "/dev/full");
    }
}

// A tmpfs of 1 MiB mounted over `mountPoint` in a private mount namespace,
// which a child process holds for as long as the SmallDisk lives. Only the
// superuser may make one; any other user makes it inside a user namespace of
// its own, where an ordinary user may mount a tmpfs, with its own user and
// group mapped to themselves. In the namespace, with the tmpfs as its working
// folder, the child runs `setUp` (false when it fails), which may make what
// only the namespace can have, such as a mount over a name. Outside, the
// folder is as it was: this process reaches the tmpfs through the child's
// /proc/PID/root, and a tool run there enters the namespace (enter()).
class SmallDisk {
public:
    SmallDisk(const fs::path& mountPoint, const std::function<bool()>& setUp) : mountPoint_(mountPoint)
    {
        int ready[2];
        int hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) {
            whyNot_ = "no pipe";
            return;
        }
        const uid_t user = ::getuid();
        const gid_t group = ::getgid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(ready[0]);
            ::close(hold[1]);
            const int report[2] = {holdNamespace(mountPoint, user, group, setUp), errno};
            static_cast<void>(::write(ready[1], report, sizeof report));
            char end = 0;
            static_cast<void>(::read(hold[0], &end, 1));
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        int report[2] = {-1, 0};
        if (pid_ < 0 || ::read(ready[0], report, sizeof report) != static_cast<ssize_t>(sizeof report)) {
            report[0] = -1;
        }
        ::close(ready[0]);
        static const char* const steps[] = {"",
                                            "unshare the mount namespace",
                                            "unshare a user and a mount namespace",
                                            "map the user and group into the user namespace",
                                            "make the mounts private",
                                            "mount a tmpfs",
                                            "make the files on it"};
        if (report[0] != 0) {
            whyNot_ = report[0] < 0
                          ? std::string("the child that holds the namespace failed")
                          : std::string("cannot ") + steps[report[0]] + ": " + std::strerror(report[1]);
        }
    }
    ~SmallDisk()
    {
        if (hold_ >= 0) {
            ::close(hold_);
        }
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when the tmpfs is mounted, else why not.
    const std::string& whyNot() const { return whyNot_; }
    // The tmpfs as this process reaches it.
    fs::path path() const
    {
        return fs::path("/proc/" + std::to_string(pid_) + "/root") / mountPoint_.relative_path();
    }
    // For a run of the tool: move into the namespaces (the user namespace
    // too, where there is one) and into the tmpfs. The tool runs there as
    // the same user as outside, with no more rights. False when it cannot.
    bool enter() const
    {
        const std::string ns = "/proc/" + std::to_string(pid_) + "/ns/";
        const int user = ::open((ns + "user").c_str(), O_RDONLY | O_CLOEXEC);
        const int mount = ::open((ns + "mnt").c_str(), O_RDONLY | O_CLOEXEC);
        // An ordinary user enters its own user namespace first, which gives
        // it the right to enter the mount namespace; the capabilities that it
        // has there are lost at the exec, as its user is no root there.
        const bool entered = user >= 0 && mount >= 0 &&
                             (::geteuid() == 0 || ::setns(user, CLONE_NEWUSER) == 0) &&
                             ::setns(mount, CLONE_NEWNS) == 0 && ::chdir(mountPoint_.c_str()) == 0;
        ::close(user);
        ::close(mount);
        return entered;
    }

private:
    // In the child: the step that failed (errno set), or 0.
    static int holdNamespace(const fs::path& mountPoint, uid_t user, gid_t group,
                             const std::function<bool()>& setUp)
    {
        if (::geteuid() == 0) {
            if (::unshare(CLONE_NEWNS) != 0) {
                return 1;
            }
        } else {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
                return 2;
            }
            if (!writeFile("/proc/self/setgroups", "deny") ||
                !writeFile("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") ||
                !writeFile("/proc/self/gid_map",
                           std::to_string(group) + " " + std::to_string(group) + " 1")) {
                return 3;
            }
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return 4;
        }
        if (::mount("dodeca-test", mountPoint.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
            return 5;
        }
        errno = 0;
        return ::chdir(mountPoint.c_str()) == 0 && setUp() ? 0 : 6;
    }
    static bool writeFile(const char* path, const std::string& text)
    {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) {
            ::close(fd);
        }
        return written;
    }

    fs::path mountPoint_;
    pid_t pid_ = -1;
    int hold_ = -1;
    std::string whyNot_;
};

// What a file system does to the tool's calls, made so by a seccomp filter
// that the tool inherits: fallocate refused as on a file system without it
// (EOPNOTSUPP: glibc then emulates it) or as under a quota that is used up
// (EDQUOT); or an I/O error on each pwrite from the 64 KiB mark on, which
// only the copy into an existing file uses: it fails part way.
enum class Fault { none, noFallocate, quotaUsedUp, ioErrorPartWay };

sock_filter statement(uint16_t code, uint32_t k)
{
    return {code, 0, 0, k};
}

sock_filter jump(uint16_t code, uint32_t k, uint8_t ifTrue, uint8_t ifFalse)
{
    return {code, ifTrue, ifFalse, k};
}

// Install `fault` in this process; false when there is no seccomp here.
bool injectFault(Fault fault)
{
#if defined(__x86_64__)
    constexpr uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    constexpr uint32_t arch = 0;
#endif
    if (fault == Fault::none) {
        return true;
    }
    constexpr uint16_t load = BPF_LD | BPF_W | BPF_ABS;
    constexpr uint16_t ret = BPF_RET | BPF_K;
    constexpr uint32_t allow = SECCOMP_RET_ALLOW;
    const auto refuse = [](int code) { return SECCOMP_RET_ERRNO | static_cast<uint32_t>(code); };
    // The offset's low half (both architectures are little-endian).
    constexpr uint32_t offsetLow = offsetof(seccomp_data, args) + 3 * sizeof(uint64_t);
    std::vector<sock_filter> program = {
        statement(load, offsetof(seccomp_data, arch)),
        jump(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        statement(ret, allow),
        statement(load, offsetof(seccomp_data, nr)),
    };
    if (fault == Fault::ioErrorPartWay) {
        // pwrite64 at an offset of 64 KiB or more (its high half not 0, or
        // its low half at least 65536) fails.
        program.insert(program.end(), {
                                          jump(BPF_JMP | BPF_JEQ | BPF_K, __NR_pwrite64, 1, 0),
                                          statement(ret, allow),
                                          statement(load, offsetLow + 4),
                                          jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
                                          statement(ret, refuse(EIO)),
                                          statement(load, offsetLow),
                                          jump(BPF_JMP | BPF_JGE | BPF_K, 65536, 0, 1),
                                          statement(ret, refuse(EIO)),
                                          statement(ret, allow),
                                      });
    } else {
        program.insert(program.end(),
                       {
                           jump(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 0, 1),
                           statement(ret, refuse(fault == Fault::noFallocate ? EOPNOTSUPP : EDQUOT)),
                           statement(ret, allow),
                       });
    }
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return arch != 0 && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// At the end an existing file is rewritten where it stands while the whole
// output still sits in its temporary file: the two need room at once. On a
// disk too small for that the file keeps its old bytes, whole; a write that
// fails part way puts the whole output in its place; never does the name
// show a mix of the two.
TEST(CaptureTool, ShortOfRoomTheFileKeepsItsOldBytesOrGetsTheWholeOutput)
{
    enum class Holds { oldBytes, output, nothing, noFile };
    struct Case {
        const char* what;
        size_t oldSize; // bytes of "OLD!" in raw.bin before the run, 0 for no file
        int passes;     // 64,000 bytes each, and the tmpfs has 1,048,576
        Fault fault;
        bool twin;        // raw.bin has a second name, twin
        bool mountedOver; // raw.bin is source.bin mounted over the name
        int status;
        std::string says; // in the error line
        Holds raw;        // what raw.bin holds after the run
        bool sameFile;    // raw.bin is still the file it was
        Holds other;      // what twin or source.bin holds
    };
    const std::string noRoom = "cannot write 'raw.bin': No space left on device\n";
    const std::string ioError = "cannot write into 'raw.bin': Input/output error (";
    const Case cases[] = {
        {"an old file whose output does not fit beside the temporary copy", 100000, 10, Fault::none, false,
         false, 2, noRoom, Holds::oldBytes, true, Holds::noFile},
        {"the same, the file with a second name", 100000, 10, Fault::none, true, false, 2, noRoom,
         Holds::oldBytes, true, Holds::oldBytes},
        {"the same, the file mounted over its name", 100000, 10, Fault::none, false, true, 2, noRoom,
         Holds::oldBytes, true, Holds::oldBytes},
        {"the same on a file system without fallocate", 100000, 10, Fault::noFallocate, false, false, 2,
         noRoom, Holds::oldBytes, true, Holds::noFile},
        {"an old file whose room is refused by a quota", 100000, 3, Fault::quotaUsedUp, true, false, 2,
         "cannot write 'raw.bin': Disk quota exceeded\n", Holds::oldBytes, true, Holds::oldBytes},
        {"an old file whose output fits beside the temporary copy", 100000, 3, Fault::none, true, false, 35,
         "", Holds::output, true, Holds::output},
        {"the same on a file system without fallocate", 100000, 3, Fault::noFallocate, true, false, 35, "",
         Holds::output, true, Holds::output},
        {"the same, the file mounted over its name", 100000, 3, Fault::none, false, true, 35, "",
         Holds::output, true, Holds::output},
        {"an old file longer than the output on a disk nearly full", 700000, 2, Fault::none, true, false, 35,
         "", Holds::output, true, Holds::output},
        {"a new file that fits", 0, 10, Fault::none, false, false, 35, "", Holds::output, false,
         Holds::noFile},
        {"a new file too big for the disk", 0, 17, Fault::none, false, false, 2, noRoom, Holds::noFile, false,
         Holds::noFile},
        {"an I/O error part way through the copy", 100000, 3, Fault::ioErrorPartWay, true, false, 2,
         ioError + "a new file that holds the whole output took its place)\n", Holds::output, false,
         Holds::nothing},
        {"the same, the file mounted over its name, which cannot be replaced", 100000, 3,
         Fault::ioErrorPartWay, false, true, 2,
         ioError + "it is left empty: no new file could take its place)\n", Holds::nothing, true,
         Holds::nothing},
    };
    std::map<int, std::vector<uint8_t>> outputs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (outputs.count(c.passes) == 0) {
            TemporaryDirectory reference;
            ASSERT_EQ(runCapture(reference.path(), {"--passes", std::to_string(c.passes), "--raw", "raw.bin"})
                          .status,
                      35);
            outputs[c.passes] = readBytes(reference.path() / "raw.bin");
        }
        std::string old;
        for (size_t i = 0; i < c.oldSize / 4; ++i) {
            old += "OLD!";
        }
        // Made in the namespace: the file (or the one mounted over its
        // name) and its second name.
        const auto makeFiles = [&] {
            const char* file = c.mountedOver ? "source.bin" : "raw.bin";
            const int fd = ::open(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
            const bool written =
                fd >= 0 && ::write(fd, old.data(), old.size()) == static_cast<ssize_t>(old.size());
            if (fd >= 0) {
                ::close(fd);
            }
            return written && ::fchmodat(AT_FDCWD, file, 0640, 0) == 0 &&
                   (!c.twin || ::link(file, "twin") == 0) &&
                   (!c.mountedOver ||
                    (::close(::open("raw.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0600)) == 0 &&
                     ::mount("source.bin", "raw.bin", nullptr, MS_BIND, nullptr) == 0));
        };
        TemporaryDirectory work;
        fs::create_directory(work.path() / "disk");
        const auto noFiles = [] { return true; };
        const SmallDisk disk(fs::absolute(work.path() / "disk"),
                             c.oldSize != 0 ? std::function<bool()>(makeFiles) : noFiles);
        if (!disk.whyNot().empty()) {
            GTEST_SKIP() << "no tmpfs in a private mount namespace here: " << disk.whyNot();
        }
        const fs::path raw = disk.path() / "raw.bin";
        const char* otherName = c.mountedOver ? "source.bin" : "twin";
        struct stat before {};
        ASSERT_EQ(::stat(raw.c_str(), &before) == 0, c.oldSize != 0);
        ASSERT_EQ(readText(raw), c.oldSize != 0 ? old : "");

        const CaptureRun run =
            runCapture(disk.path(), {"--passes", std::to_string(c.passes), "--raw", "raw.bin"}, nullptr, [&] {
                ::umask(022);
                if (!disk.enter()) {
                    ::_exit(78);
                }
                if (!injectFault(c.fault)) {
                    ::_exit(77);
                }
            });
        if (run.status == 77) {
            std::cout << "skipped \"" << c.what
                      << "\": no seccomp filter here to make the file system fail\n";
            continue;
        }
        ASSERT_NE(run.status, 78) << "cannot enter the namespace";
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 2) {
            EXPECT_TRUE(isOneLine(run.err)) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }

        std::vector<std::string> names;
        if (c.raw != Holds::noFile) {
            names.push_back("raw.bin");
        }
        if (c.mountedOver) {
            names.push_back("source.bin");
        }
        if (c.twin) {
            names.push_back("twin");
        }
        std::vector<std::string> left;
        for (const fs::directory_entry& e : fs::directory_iterator(disk.path())) {
            left.push_back(e.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, names) << "no temporary file left";

        const auto expect = [&](const fs::path& path, Holds holds) {
            const std::vector<uint8_t> bytes = readBytes(path);
            if (holds == Holds::oldBytes) {
                EXPECT_TRUE(bytes == asBytes(old))
                    << path << " holds " << bytes.size() << " bytes, not the old " << old.size();
            } else if (holds == Holds::output) {
                EXPECT_TRUE(bytes == outputs[c.passes])
                    << path << " holds " << bytes.size() << " bytes, not the whole output";
            } else if (holds == Holds::nothing) {
                EXPECT_EQ(bytes.size(), 0u) << path;
            }
        };
        expect(raw, c.raw);
        if (c.twin || c.mountedOver) {
            expect(disk.path() / otherName, c.other);
        }
        struct stat after {};
        if (c.oldSize != 0 && c.raw != Holds::noFile) {
            ASSERT_EQ(::stat(raw.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino == before.st_ino, c.sameFile) << "the file it was";
            EXPECT_EQ(after.st_mode & 07777, 0640u) << std::oct << (after.st_mode & 07777);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
        }
    }
}

} // namespace
