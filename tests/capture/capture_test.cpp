#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/run_demo.h"
#include "capture/capture_options.h"
#include "host/console.h"
#include "host/emulated_vga.h"
#include "run_capture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr char banner[] = "3D transformations - by Vorbelkind\n";
constexpr uint32_t planeBytes = 0x10000;

std::string describe(const std::vector<std::string>& args)
{
    std::string text = "dodeca-capture";
    for (const std::string& a : args) {
        text += " '" + a + "'";
    }
    return text;
}

bool isOneLine(const std::string& text)
{
    return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1 &&
           text.size() > 1;
}

// ---------------------------------------------------------------------------
// The command line, parsed

struct ParseResult {
    bool ok;
    CaptureOptions options;
    std::string error;
};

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
};

// Bad only as the file system sees them.
const std::vector<std::vector<std::string>> badToTheTool = {
    {"--passes", "2", "--raw", "same.bin", "--vram", "./same.bin"}, // one file, two names
};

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
    std::vector<std::vector<std::string>> cases = badCommandLines;
    cases.insert(cases.end(), badToTheTool.begin(), badToTheTool.end());
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(describe(args));
        TemporaryDirectory work;
        const CaptureRun run = runCapture(work.path(), args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(isOneLine(run.err)) << "stderr: " << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(work.entries(), std::vector<std::string>{});
    }
}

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
    return vram[(x & 3) * planeBytes + static_cast<uint16_t>(page + y * 80 + (x >> 2))];
}

TEST(CaptureTool, TwoPassesGiveABlackPictureThenPageZero)
{
    TemporaryDirectory work;
    const CaptureRun run = runCapture(
        work.path(), {"--passes", "2", "--raw", "raw.bin", "--vram", "vram.bin", "--dac", "dac.bin"});
    EXPECT_EQ(run.status, 35);
    EXPECT_EQ(run.out, banner);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"dac.bin", "raw.bin", "vram.bin"}));

    const std::vector<uint8_t> raw = readBytes(work.path() / "raw.bin");
    const std::vector<uint8_t> vram = readBytes(work.path() / "vram.bin");
    const std::vector<uint8_t> dac = readBytes(work.path() / "dac.bin");
    ASSERT_EQ(raw.size(), 2u * picturePixels);
    ASSERT_EQ(vram.size(), 4u * planeBytes);
    ASSERT_EQ(dac.size(), 768u);

    EXPECT_TRUE(std::all_of(raw.begin(), raw.begin() + picturePixels, [](uint8_t p) { return p == 0; }))
        << "the first picture is black";
    int mismatches = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t shown = raw[picturePixels + y * 320 + x];
            if (shown != dumpPixel(vram, 0x0000, x, y) && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") shows " << int{shown} << ", page 0 holds "
                              << int{dumpPixel(vram, 0x0000, x, y)};
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The background's top and bottom bands, red levels 50 and 1.
    EXPECT_EQ(raw[picturePixels], 128 + 50);
    EXPECT_EQ(raw[2 * picturePixels - 1], 128 + 1);
    // The page drawn in the last pass was never shown, and is not page 0.
    bool pagesDiffer = false;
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
    uint32_t passes = 0;
    uint32_t seen = 0;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> vram;
};

bool recordPass(void* context)
{
    InProcessRun& r = *static_cast<InProcessRun*>(context);
    const VgaPicture& picture = emulatedVga().picture;
    r.raw.insert(r.raw.end(), picture.pixels, picture.pixels + picturePixels);
    if (++r.seen < r.passes) {
        return false;
    }
    for (int plane = 0; plane < 4; ++plane) {
        for (uint32_t offset = 0; offset < planeBytes; ++offset) {
            r.vram.push_back(readPlaneByte(plane, static_cast<uint16_t>(offset)));
        }
    }
    return true;
}

TEST(CaptureTool, FilesMatchTheDriverRunInProcess)
{
    constexpr uint32_t passes = 5;
    TemporaryDirectory work;
    const CaptureRun run =
        runCapture(work.path(), {"--vram", "v", "--passes", std::to_string(passes), "--raw", "r"});
    EXPECT_EQ(run.status, 35);

    resetProgramState();
    InProcessRun expected;
    expected.passes = passes;
    setKeyWaitingHook(recordPass, &expected);
    testing::internal::CaptureStdout();
    const int16_t result = runDemo();
    testing::internal::GetCapturedStdout();
    resetProgramState();
    EXPECT_EQ(result, 35);

    EXPECT_TRUE(readBytes(work.path() / "r") == expected.raw);
    EXPECT_TRUE(readBytes(work.path() / "v") == expected.vram);
}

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

TEST(CaptureTool, FullStandardOutputGivesStatus255)
{
    if (::access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    TemporaryDirectory work;
    const CaptureRun run = runCapture(work.path(), {"--passes", "2"}, "/dev/full");
    EXPECT_EQ(run.status, 255);
}

TEST(CaptureTool, UnwritableOutputGivesStatus2AndLeavesNothing)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"raw in a missing directory", {"--passes", "2", "--raw", "missing/raw.bin"}},
        {"vram in a missing directory", {"--passes", "2", "--raw", "raw.bin", "--vram", "missing/v.bin"}},
        {"dac in a missing directory",
         {"--passes", "2", "--raw", "raw.bin", "--vram", "vram.bin", "--dac", "missing/d.bin"}},
        {"dac onto a directory", {"--passes", "2", "--raw", "raw.bin", "--vram", "vram.bin", "--dac", "sub"}},
        {"raw onto a directory", {"--passes", "2", "--raw", "sub", "--dac", "dac.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory work;
        fs::create_directory(work.path() / "sub");
        const CaptureRun run = runCapture(work.path(), c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(isOneLine(run.err)) << "stderr: " << run.err;
        EXPECT_EQ(work.entries(), std::vector<std::string>{"sub"});
        EXPECT_TRUE(fs::is_empty(work.path() / "sub"));
    }
}

TEST(CaptureTool, ReadOnlyDirectoryGivesStatus2AndLeavesNothing)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    TemporaryDirectory work;
    fs::create_directory(work.path() / "locked");
    fs::permissions(work.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const CaptureRun run =
        runCapture(work.path(), {"--passes", "2", "--raw", "raw.bin", "--vram", "locked/v.bin"});
    fs::permissions(work.path() / "locked", fs::perms::owner_all);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(isOneLine(run.err)) << "stderr: " << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(work.entries(), std::vector<std::string>{"locked"});
    EXPECT_TRUE(fs::is_empty(work.path() / "locked"));
}

TEST(CaptureTool, ClosedPipeOnStandardOutputGivesStatus255AndCompleteFiles)
{
    TemporaryDirectory work;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::close(pipeFds[0]); // nobody reads: the banner's write fails with EPIPE
    const pid_t pid =
        startCapture(work.path(), {"--passes", "2", "--raw", "raw.bin", "--dac", "dac.bin"}, pipeFds[1]);
    ::close(pipeFds[1]);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
    EXPECT_EQ(WEXITSTATUS(wstatus), 255);
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"dac.bin", "raw.bin"}));
    EXPECT_EQ(fs::file_size(work.path() / "raw.bin"), 2u * 64000u);
}

TEST(CaptureTool, EndedBySignalLeavesNoTemporaryFile)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TemporaryDirectory work;
        const int devNull = ::open("/dev/null", O_WRONLY);
        ASSERT_GE(devNull, 0);
        const pid_t pid = startCapture(work.path(), {"--passes", "100000", "--raw", "raw.bin"}, devNull);
        ::close(devNull);
        // Wait until the run has its temporary file, then end it.
        for (int tries = 0; tries < 500 && work.entries().empty(); ++tries) {
            ::usleep(10000);
        }
        ASSERT_FALSE(work.entries().empty()) << "the run made no temporary file";
        ::kill(pid, signal);
        int wstatus = 0;
        ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(wstatus));
        EXPECT_EQ(WTERMSIG(wstatus), signal);
        EXPECT_TRUE(work.entries().empty());
    }
}

} // namespace
