// The Unicorn harness itself: what it answers a program, as DOS, the BIOS
// and the VGA answer it, and how it finds and reports where two traces part.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/dos_machine.h"
#include "harness/operation_trace.h"

namespace {

std::vector<std::string> describeTrace(const OperationTrace& trace)
{
    std::vector<std::string> lines;
    for (uint64_t step = 0; step < countSteps(trace); ++step) {
        lines.push_back(describeStep(readStep(trace, step)));
    }
    return lines;
}

// Small programs, their bytes with the instructions they encode, and what a
// run of each must give: the trace as lines of text, the output, the exit
// status, or a part of the reason the harness gives for stopping it.
struct ProgramCase {
    const char* name;
    std::vector<uint8_t> code;
    uint32_t keyFromTest;
    std::string commandTail;
    std::vector<std::string> trace;
    std::string output;
    int exitStatus; // -1: the run must not reach an exit
    std::string failure;
    uint16_t blockParagraphs = conventionalParagraphs;
};

// mov ax, 4C00h; int 21h
#define EXIT_0 0xB8, 0x00, 0x4C, 0xCD, 0x21

const ProgramCase programCases[] = {
    {"the exit's status", {0xB8, 0x05, 0x4C, 0xCD, 0x21}, 0, "", {}, "", 5, ""},
    // mov ah, 40h; mov bx, 1; mov cx, 3; mov dx, 114h; int 21h; out 80h, al;
    // exit; "hi\n" at 114h
    {"standard output, and the count written in AX",
     {0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0x03, 0x00, 0xBA, 0x14, 0x01, 0xCD, 0x21, 0xE6, 0x80, EXIT_0, 'h',
      'i', '\n'},
     0,
     "",
     {"port write byte 0x080 <- 0x03"},
     "hi\n",
     0,
     ""},
    // mov al, [80h]; out 80h, al; mov al, [82h]; out 80h, al; mov al, [83h];
    // out 80h, al; exit
    {"the command tail: its length, its text and the CR after it",
     {0xA0, 0x80, 0x00, 0xE6, 0x80, 0xA0, 0x82, 0x00, 0xE6, 0x80, 0xA0, 0x83, 0x00, 0xE6, 0x80, EXIT_0},
     0,
     " 7",
     {"port write byte 0x080 <- 0x02", "port write byte 0x080 <- 0x37", "port write byte 0x080 <- 0x0d"},
     "",
     0,
     ""},
    // (mov ah, 0Bh; int 21h; out 80h, al) twice; exit
    {"a key from the second key test on, AL 0FFh",
     {0xB4, 0x0B, 0xCD, 0x21, 0xE6, 0x80, 0xB4, 0x0B, 0xCD, 0x21, 0xE6, 0x80, EXIT_0},
     2,
     "",
     {"key test (no key)", "port write byte 0x080 <- 0x00", "key test (key)",
      "port write byte 0x080 <- 0xff"},
     "",
     0,
     ""},
    // mov ax, 13h; int 10h; mov dx, 3C4h; mov al, 4; out dx, al; inc dx;
    // in al, dx; out 80h, al; exit
    {"mode 13h and the memory mode that the BIOS gives it",
     {0xB8, 0x13, 0x00, 0xCD, 0x10, 0xBA, 0xC4, 0x03, 0xB0, 0x04, 0xEE, 0x42, 0xEC, 0xE6, 0x80, EXIT_0},
     0,
     "",
     {"mode set 0x13", "port write byte 0x3c4 <- 0x04", "port write byte 0x080 <- 0x0e"},
     "",
     0,
     ""},
    // mov dx, 3DAh; (in al, dx; out 80h, al) three times; exit
    {"input status 1: the retrace bit on and off by turns",
     {0xBA, 0xDA, 0x03, 0xEC, 0xE6, 0x80, 0xEC, 0xE6, 0x80, 0xEC, 0xE6, 0x80, EXIT_0},
     0,
     "",
     {"port write byte 0x080 <- 0x08", "port write byte 0x080 <- 0x00", "port write byte 0x080 <- 0x08"},
     "",
     0,
     ""},
    // mov dx, 3C4h; mov ax, 0A02h; out dx, ax; mov ax, 0A000h; mov es, ax;
    // mov byte [es:1234h], 5Ch; mov word [es:2000h], 0ABCDh; exit
    {"a word to a port, and stores under the Map Mask it sets",
     {0xBA, 0xC4, 0x03, 0xB8, 0x02, 0x0A, 0xEF, 0xB8, 0x00, 0xA0, 0x8E, 0xC0, 0x26,
      0xC6, 0x06, 0x34, 0x12, 0x5C, 0x26, 0xC7, 0x06, 0x00, 0x20, 0xCD, 0xAB, EXIT_0},
     0,
     "",
     {"port write word 0x3c4 <- 0x0a02", "store byte [0x1234] = 0x5c (Map Mask 0x0a)",
      "store word [0x2000] = 0xabcd (Map Mask 0x0a)"},
     "",
     0,
     ""},
    // mov ax, 0A000h; mov es, ax; xor di, di; mov cx, 3; mov ax, 2211h;
    // rep stosw; exit. Text mode's Map Mask is planes 0 and 1.
    {"a rep stosw as its word stores",
     {0xB8, 0x00, 0xA0, 0x8E, 0xC0, 0x31, 0xFF, 0xB9, 0x03, 0x00, 0xB8, 0x11, 0x22, 0xF3, 0xAB, EXIT_0},
     0,
     "",
     {"store word [0x0000] = 0x2211 (Map Mask 0x03)", "store word [0x0002] = 0x2211 (Map Mask 0x03)",
      "store word [0x0004] = 0x2211 (Map Mask 0x03)"},
     "",
     0,
     ""},
    // mov ax, 0A000h; mov es, ax; mov dword [es:0], 12345678h; exit
    {"a 32-bit store as its two word stores, the low word first",
     {0xB8, 0x00, 0xA0, 0x8E, 0xC0, 0x26, 0x66, 0xC7, 0x06, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12, EXIT_0},
     0,
     "",
     {"store word [0x0000] = 0x5678 (Map Mask 0x03)", "store word [0x0002] = 0x1234 (Map Mask 0x03)"},
     "",
     0,
     ""},
    // mov ax, 0A000h; mov es, ax; mov di, 10h; mov cx, 2; mov eax, 44332211h;
    // rep stosd; exit
    {"a rep stosd as its word stores at ascending offsets",
     {0xB8, 0x00, 0xA0, 0x8E, 0xC0, 0xBF, 0x10, 0x00, 0xB9, 0x02,  0x00,
      0x66, 0xB8, 0x11, 0x22, 0x33, 0x44, 0xF3, 0x66, 0xAB, EXIT_0},
     0,
     "",
     {"store word [0x0010] = 0x2211 (Map Mask 0x03)", "store word [0x0012] = 0x4433 (Map Mask 0x03)",
      "store word [0x0014] = 0x2211 (Map Mask 0x03)", "store word [0x0016] = 0x4433 (Map Mask 0x03)"},
     "",
     0,
     ""},
    // mov ax, 0A000h; mov es, ax; fldz; fstp qword [es:0]; exit
    {"a 64-bit store, which the host's adapter cannot make",
     {0xB8, 0x00, 0xA0, 0x8E, 0xC0, 0xD9, 0xEE, 0x26, 0xDD, 0x1E, 0x00, 0x00, EXIT_0},
     0,
     "",
     {},
     "",
     -1,
     "8-byte store at [0x0000] = 0x0"},
    // mov al, [2]; out 80h, al; mov al, [3]; out 80h, al; exit
    {"the top-of-memory word: all of conventional memory, up to segment 0xA000",
     {0xA0, 0x02, 0x00, 0xE6, 0x80, 0xA0, 0x03, 0x00, 0xE6, 0x80, EXIT_0},
     0,
     "",
     {"port write byte 0x080 <- 0x00", "port write byte 0x080 <- 0xa0"},
     "",
     0,
     ""},
    {"the top-of-memory word of a smaller block",
     {0xA0, 0x02, 0x00, 0xE6, 0x80, 0xA0, 0x03, 0x00, 0xE6, 0x80, EXIT_0},
     0,
     "",
     {"port write byte 0x080 <- 0x23", "port write byte 0x080 <- 0x11"},
     "",
     0,
     "",
     0x0123},
    // mov ah, 09h; mov dx, 10Ch; int 21h; exit; "ok\r\n$" at 10Ch
    {"standard output up to the '$'",
     {0xB4, 0x09, 0xBA, 0x0C, 0x01, 0xCD, 0x21, EXIT_0, 'o', 'k', '\r', '\n', '$', 'x'},
     0,
     "",
     {},
     "ok\r\n",
     0,
     ""},
    // mov byte [1FFh], 1; exit
    {"a store into the last byte of the block",
     {0xC6, 0x06, 0xFF, 0x01, 0x01, EXIT_0},
     0,
     "",
     {},
     "",
     0,
     "",
     0x0020},
    // mov byte [200h], 1; exit
    {"a store just beyond the block",
     {0xC6, 0x06, 0x00, 0x02, 0x01, EXIT_0},
     0,
     "",
     {},
     "",
     -1,
     "1-byte store at 1000:0200, beyond the block",
     0x0020},
    // push ax; exit
    {"a push with SP where DOSBox puts it, beyond a block shorter than the segment",
     {0x50, EXIT_0},
     0,
     "",
     {},
     "",
     -1,
     "2-byte store at 1000:fffc, beyond the block",
     0x0020},
    // int 99h
    {"an interrupt that the harness does not answer",
     {0xCD, 0x99},
     0,
     "",
     {},
     "",
     -1,
     "int 0x99 with AX=0x0000"},
    // in al, 60h
    {"a port read outside the VGA", {0xE4, 0x60}, 0, "", {}, "", -1, "in from port 0x060"},
    // hlt
    {"a run that ends without the exit call", {0xF4}, 0, "", {}, "", -1, "without an exit"},
};

#undef EXIT_0

TEST(Harness, AnswersEachProgramAsDosTheBiosAndTheVgaDo)
{
    for (const ProgramCase& c : programCases) {
        SCOPED_TRACE(c.name);
        DosRunSettings settings;
        settings.keyFromTest = c.keyFromTest;
        settings.commandTail = c.commandTail;
        settings.blockParagraphs = c.blockParagraphs;
        const DosRun run = runComImage(c.code, settings);

        EXPECT_EQ(describeTrace(run.trace), c.trace);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.exited, c.exitStatus >= 0);
        if (c.exitStatus >= 0) {
            EXPECT_EQ(run.exitStatus, c.exitStatus);
        }
        if (c.failure.empty()) {
            EXPECT_EQ(run.failure, "");
        } else {
            EXPECT_NE(run.failure.find(c.failure), std::string::npos) << "the harness said: " << run.failure;
        }
    }
}

// Traces written as steps: an operation, or a key test with its answer.
struct Step {
    bool keyTest;
    bool key;
    VgaOperation operation;
};

constexpr Step makeOperation(VgaOperationKind kind, uint16_t address, uint16_t value, uint8_t mapMask = 0x0F)
{
    return Step{false, false, VgaOperation{kind, mapMask, address, value, 0}};
}

constexpr Step makeKeyTest(bool key)
{
    return Step{true, key, VgaOperation{}};
}

OperationTrace makeTrace(const std::vector<Step>& steps)
{
    OperationTrace trace;
    for (const Step& step : steps) {
        if (step.keyTest) {
            trace.keyTests.push_back(KeyTest{static_cast<uint32_t>(trace.operations.size()), step.key});
        } else {
            trace.operations.push_back(step.operation);
        }
    }
    return trace;
}

constexpr Step maskWrite = makeOperation(VgaOperationKind::writePortWord, 0x3C4, 0x0F02);
constexpr Step byteStore = makeOperation(VgaOperationKind::storeByte, 0x0100, 0x5C);
constexpr Step wordStore = makeOperation(VgaOperationKind::storeWord, 0x0102, 0x5C5C);
constexpr Step dacWrite = makeOperation(VgaOperationKind::writePort, 0x3C9, 0x3F);
// A key test that finds no key ends a pass; one that finds a key, the run.
constexpr Step passEnd = makeKeyTest(false);
constexpr Step keyFound = makeKeyTest(true);

struct DifferenceCase {
    const char* name;
    std::vector<Step> tried;
    std::vector<Step> reference;
    bool found;
    uint64_t step;
    uint32_t pass;
    uint64_t indexInPass;
};

const DifferenceCase differenceCases[] = {
    {"the same",
     {maskWrite, passEnd, byteStore, keyFound},
     {maskWrite, passEnd, byteStore, keyFound},
     false,
     0,
     0,
     0},
    {"both empty", {}, {}, false, 0, 0, 0},
    {"the first operation", {byteStore, maskWrite}, {maskWrite, maskWrite}, true, 0, 1, 0},
    {"in the third pass",
     {maskWrite, passEnd, byteStore, passEnd, wordStore, maskWrite},
     {maskWrite, passEnd, byteStore, passEnd, wordStore, dacWrite},
     true,
     5,
     3,
     1},
    {"the tried run ends early", {maskWrite, passEnd}, {maskWrite, passEnd, byteStore}, true, 2, 2, 0},
    {"the tried run goes on", {maskWrite, byteStore}, {maskWrite}, true, 1, 1, 1},
    {"a key test where the reference stores",
     {maskWrite, passEnd, byteStore},
     {maskWrite, byteStore, passEnd},
     true,
     1,
     1,
     1},
    {"a key test's answer", {maskWrite, keyFound}, {maskWrite, passEnd}, true, 1, 1, 1},
    {"the Map Mask of a store alone",
     {maskWrite, makeOperation(VgaOperationKind::storeByte, 0x0100, 0x5C, 0x0E)},
     {maskWrite, makeOperation(VgaOperationKind::storeByte, 0x0100, 0x5C, 0x0F)},
     true,
     1,
     1,
     1},
    {"right after a key test",
     {maskWrite, passEnd, passEnd, wordStore},
     {maskWrite, passEnd, passEnd, dacWrite},
     true,
     3,
     3,
     0},
};

TEST(OperationTrace, FindsTheFirstDifferenceWithItsPassAndIndex)
{
    for (const DifferenceCase& t : differenceCases) {
        SCOPED_TRACE(t.name);
        const TraceDifference found = findFirstDifference(makeTrace(t.tried), makeTrace(t.reference));
        EXPECT_EQ(found.found, t.found);
        if (t.found) {
            EXPECT_EQ(found.step, t.step);
            EXPECT_EQ(found.pass, t.pass);
            EXPECT_EQ(found.indexInPass, t.indexInPass);
        }
    }
}

TEST(OperationTrace, ReportsTheDifferenceWithItsContextAndBothSides)
{
    const OperationTrace tried = makeTrace({maskWrite, passEnd, byteStore, passEnd, wordStore, maskWrite});
    const OperationTrace reference =
        makeTrace({maskWrite, passEnd, byteStore, passEnd, wordStore, dacWrite, maskWrite});
    const TraceDifference difference = findFirstDifference(tried, reference);
    ASSERT_TRUE(difference.found);
    EXPECT_EQ(reportDifference(tried, reference, difference, "DOS", "the host", "(the end)"),
              "DOS and the host differ at operation 5 of the run: pass 3, index 1 within the pass\n"
              "  both:      store byte [0x0100] = 0x5c (Map Mask 0x0f)\n"
              "  both:      key test (no key)\n"
              "  both:      store word [0x0102] = 0x5c5c (Map Mask 0x0f)\n"
              "  DOS:       port write word 0x3c4 <- 0x0f02\n"
              "  the host:  port write byte 0x3c9 <- 0x3f\n"
              "(DOS made 6 operations, the host 7)");

    const OperationTrace shorter = makeTrace({maskWrite});
    const TraceDifference early = findFirstDifference(shorter, reference);
    EXPECT_EQ(reportDifference(shorter, reference, early, "DOS", "the host", "(the end)"),
              "DOS and the host differ at operation 1 of the run: pass 1 (with the set-up), index 1 within "
              "the pass\n"
              "  both:      port write word 0x3c4 <- 0x0f02\n"
              "  DOS:       (the end)\n"
              "  the host:  key test (no key)\n"
              "(DOS made 1 operations, the host 7)");
}

// The adapter's log as the comparison takes it: reads and loads left out,
// a run of words as its word stores, at offsets that wrap at 64 KiB.
TEST(OperationTrace, KeepsTheOperationsThatTheComparisonLooksAt)
{
    const VgaOperation log[] = {
        {VgaOperationKind::setMode, 0x03, 0, 0x13, 0},
        {VgaOperationKind::readPort, 0x03, 0x3C5, 0x0E, 0},
        {VgaOperationKind::writePort, 0x03, 0x3C5, 0x06, 0},
        {VgaOperationKind::fillWords, 0x0F, 0xFFFC, 0x0101, 3},
        {VgaOperationKind::loadByte, 0x0F, 0x0010, 0x01, 0},
        {VgaOperationKind::fillWords, 0x0F, 0x0200, 0x0202, 0},
        {VgaOperationKind::storeByte, 0x0F, 0x0011, 0x02, 0},
    };
    OperationTrace trace;
    appendComparable(trace, log, sizeof log / sizeof log[0]);
    EXPECT_EQ(describeTrace(trace), (std::vector<std::string>{
                                        "mode set 0x13",
                                        "port write byte 0x3c5 <- 0x06",
                                        "store word [0xfffc] = 0x0101 (Map Mask 0x0f)",
                                        "store word [0xfffe] = 0x0101 (Map Mask 0x0f)",
                                        "store word [0x0000] = 0x0101 (Map Mask 0x0f)",
                                        "store byte [0x0011] = 0x02 (Map Mask 0x0f)",
                                    }));
}

} // namespace
