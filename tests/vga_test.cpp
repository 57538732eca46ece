/*
 * Drives the emulated VGA through the mode, page, retrace, palette and background calls and checks
 * both the order of adapter operations and the state they leave in registers, planes, DAC and
 * pictures. A test resets the program, then starts an OperationRecorder just before the call under
 * test, so that the set-up stays out of the log, and splits the log into port accesses and byte
 * stores. Registers are read straight from emulatedVga(), planes through readPlaneByte. Timing is
 * counted in dots from a clock that stands at 0 after the set-up. Hooks get locals as context and
 * come off before those locals end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/emulated_vga.h"
#include "platform/adapter.h"
#include "test_support.h"
#include "vga/background.h"
#include "vga/page.h"
#include "vga/palette.h"
#include "vga/planar_mode.h"
#include "vga/retrace.h"

namespace {

// A loadByte counts as no store, so portAccesses keeps it and a stray read of video memory breaks
// an expected sequence.
bool isStore(const VgaOperation& op)
{
    return op.kind == VgaOperationKind::storeByte || op.kind == VgaOperationKind::storeWord ||
           op.kind == VgaOperationKind::fillWords;
}

// A port access or mode set as the log shows it, for comparing sequences.
struct PortAccess {
    VgaOperationKind kind;
    uint16_t address;
    uint16_t value;
    bool operator==(const PortAccess&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PortAccess& access)
{
    // Indexed by the numeric value of the kind, so these names have to stand in the enumeration's
    // order, and a kind past the eighth would read beyond the array.
    static const char* const names[] = {"setMode",   "writePort", "writePortWord", "readPort",
                                        "storeByte", "storeWord", "fillWords",     "loadByte"};
    return out << names[static_cast<int>(access.kind)] << " 0x" << std::hex << access.address << " 0x"
               << access.value << std::dec;
}

std::vector<PortAccess> portAccesses(const std::vector<VgaOperation>& log)
{
    std::vector<PortAccess> accesses;
    for (const VgaOperation& op : log) {
        if (!isStore(op)) {
            accesses.push_back({op.kind, op.address, op.value});
        }
    }
    return accesses;
}

// Looks into the emulator's state rather than going through the ports, so a check adds nothing to
// a running log and leaves the selected index as it was.
uint8_t sequencerRegister(int index)
{
    return emulatedVga().sequencer.registers[index];
}

uint8_t crtcRegister(int index)
{
    return emulatedVga().crtc.registers[index];
}

// The reset has to come first, as it would undo the mode set. After both, memory is zero and the
// clock still stands at 0, which the retrace tests count from.
void startPlanar()
{
    resetProgramState();
    enterPlanarMode();
}

// Move the adapter's clock on by a whole frame, through exactly one start
// of a vertical retrace, at which the display takes a new picture.
void passOneRetrace()
{
    advanceVgaClockTo(emulatedVga().dotClock + dotsPerFrame);
}

// A value for every byte of every plane that differs between neighbouring
// bytes, rows and planes.
uint8_t planePattern(uint16_t offset, int plane)
{
    // For offset 0x4001 in plane 2 the terms are 0x4001, 0x40 * 7 = 0x1C0 and 0xAA, and the low
    // byte of their exclusive-or is 0x6B. The middle term tells the pages apart: 0x0000 and 0x4000
    // differ by 0xC0.
    return static_cast<uint8_t>(offset ^ (offset >> 8) * 7 ^ plane * 0x55);
}

void fillPlanesWithPattern()
{
    for (int plane = 0; plane < 4; ++plane) {
        setMapMask(static_cast<uint8_t>(1 << plane));
        // The counter is 32 bits wide because a 16-bit one would wrap to 0 and never reach
        // 0x10000. The outer loop's last pass leaves the map mask at 0x08, so a caller that stores
        // afterwards must set its own.
        for (uint32_t offset = 0; offset < 0x10000; ++offset) {
            storeVideoByte(static_cast<uint16_t>(offset), planePattern(static_cast<uint16_t>(offset), plane));
        }
    }
}

// Counts the bytes of the planes for which `expected` gives another value,
// and reports the first few.
template <typename Expected> int countWrongPlaneBytes(Expected expected)
{
    int wrong = 0;
    for (uint32_t offset = 0; offset < 0x10000; ++offset) {
        for (int plane = 0; plane < 4; ++plane) {
            const uint8_t want = expected(static_cast<uint16_t>(offset), plane);
            const uint8_t actual = readPlaneByte(plane, static_cast<uint16_t>(offset));
            if (actual != want && ++wrong <= 8) {
                ADD_FAILURE() << "plane " << plane << " byte 0x" << std::hex << offset << " is 0x"
                              << int{actual} << ", expected 0x" << int{want};
            }
        }
    }
    return wrong;
}

// ---------------------------------------------------------------------------
// enterPlanarMode

TEST(PlanarMode, SetsModeUnchainsByReadModifyWriteAndClearsAllMemory)
{
    resetProgramState();
    // Built after the reset, so the log opens with the mode set. The reference that stop() returns
    // points into the recorder and is good as long as that lives.
    OperationRecorder recorder;
    enterPlanarMode();
    const std::vector<VgaOperation>& log = recorder.stop();

    const std::vector<PortAccess> accesses = portAccesses(log);
    // One mode set and three rounds of index write, data read and data write make ten. The size is
    // asserted because the lines below index entries 2, 5 and 8, the three reads.
    ASSERT_EQ(accesses.size(), 10u) << testing::PrintToString(accesses);
    // The values read back, as the mode set left them.
    const uint16_t memoryMode = accesses[2].value;
    const uint16_t underline = accesses[5].value;
    const uint16_t modeControl = accesses[8].value;
    // The written values are derived from the values read, so a constant write fails unless it
    // happens to match. With 0x0E read, 0x0E | 0x04 is 0x0E and & 0xF7 gives 0x06.
    const std::vector<PortAccess> expected = {
        {VgaOperationKind::setMode, 0, 0x13},
        {VgaOperationKind::writePort, sequencerIndex, 0x04},
        {VgaOperationKind::readPort, sequencerData, memoryMode},
        {VgaOperationKind::writePort, sequencerData, static_cast<uint16_t>((memoryMode | 0x04) & 0xF7)},
        {VgaOperationKind::writePort, crtcIndex, 0x14},
        {VgaOperationKind::readPort, crtcData, underline},
        {VgaOperationKind::writePort, crtcData, static_cast<uint16_t>(underline & 0xBF)},
        {VgaOperationKind::writePort, crtcIndex, 0x17},
        {VgaOperationKind::readPort, crtcData, modeControl},
        {VgaOperationKind::writePort, crtcData, static_cast<uint16_t>(modeControl | 0x40)},
    };
    EXPECT_EQ(accesses, expected);

    // The clear comes last: every byte of the window, ascending, zero, with
    // all four planes enabled.
    size_t lastPortAccess = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (!isStore(log[i])) {
            lastPortAccess = i;
        }
    }
    for (size_t i = 0; i < lastPortAccess; ++i) {
        EXPECT_FALSE(isStore(log[i])) << "video memory stored before the registers were set, at entry " << i;
    }
    const std::vector<ByteStore> stores = byteStores(log);
    ASSERT_EQ(stores.size(), 0x10000u);
    int wrong = 0;
    for (uint32_t i = 0; i < stores.size(); ++i) {
        if (stores[i] != ByteStore{static_cast<uint16_t>(i), 0, 0x0F} && ++wrong <= 8) {
            ADD_FAILURE() << "store " << i << " is at 0x" << std::hex << stores[i].offset << " value 0x"
                          << int{stores[i].value} << " mask 0x" << int{stores[i].mapMask};
        }
    }

    EXPECT_EQ(emulatedVga().videoMode, 0x13);
    EXPECT_EQ(sequencerRegister(4), 0x06) << "chain 4 off, odd/even off";
    EXPECT_EQ(sequencerRegister(2), 0x0F) << "the map mask is not changed";
    EXPECT_EQ(crtcRegister(0x14), 0x00) << "double-word addressing off";
    EXPECT_EQ(crtcRegister(0x17), 0xE3) << "byte addressing";
}

// What the mode set leaves in the three registers, for a mode hook that
// changes them and dirties all of video memory behind the BIOS's clear.
struct ModeSetAftermath {
    uint8_t memoryMode;
    uint8_t underline;
    uint8_t modeControl;
};

// Runs as the mode hook when enterPlanarMode sets the mode. Other modes are left alone; context
// must point to a ModeSetAftermath that outlives the hook.
void dirtyAfterModeSet(uint8_t mode, void* context)
{
    if (mode != 0x13) {
        return;
    }
    const auto& after = *static_cast<const ModeSetAftermath*>(context);
    // Memory mode 0x06 turns chain 4 off first, so that the map mask governs the fill and 0x8000
    // words reach all 0x10000 offsets of the four planes. The register values under test go in
    // last, since the fill needs its own.
    writePort(sequencerIndex, 0x04);
    writePort(sequencerData, 0x06);
    setMapMask(0x0F);
    fillVideoWords(0x0000, 0xA55A, 0x8000);
    writePort(sequencerIndex, 0x04);
    writePort(sequencerData, after.memoryMode);
    writePort(crtcIndex, 0x14);
    writePort(crtcData, after.underline);
    writePort(crtcIndex, 0x17);
    writePort(crtcData, after.modeControl);
}

TEST(PlanarMode, ChangesOnlyItsOwnBitsAndClearsMemoryItself)
{
    struct Case {
        ModeSetAftermath before;
        ModeSetAftermath after;
    };
    // The second row pairs bits that must change with neighbours that must not: 0xFB | 0x04 is
    // 0xFF and & 0xF7 leaves 0xF7; 0xFF & 0xBF is 0xBF; 0x00 | 0x40 is 0x40.
    const Case cases[] = {
        {{0x0E, 0x40, 0xA3}, {0x06, 0x00, 0xE3}}, // as the BIOS leaves mode 13h
        {{0xFB, 0xFF, 0x00}, {0xF7, 0xBF, 0x40}},
        {{0x00, 0x1F, 0xBF}, {0x04, 0x1F, 0xFF}},
        {{0x0C, 0x5A, 0x7F}, {0x04, 0x1A, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("memory mode " + std::to_string(c.before.memoryMode) + ", underline " +
                     std::to_string(c.before.underline) + ", mode control " +
                     std::to_string(c.before.modeControl));
        resetProgramState();
        // The hook's context is a plain void pointer, which a const case cannot supply, so a local
        // copy serves. The hook comes off before that copy goes out of scope.
        ModeSetAftermath before = c.before;
        setModeHook(dirtyAfterModeSet, &before);
        enterPlanarMode();
        setModeHook(nullptr, nullptr);

        EXPECT_EQ(sequencerRegister(4), c.after.memoryMode);
        EXPECT_EQ(crtcRegister(0x14), c.after.underline);
        EXPECT_EQ(crtcRegister(0x17), c.after.modeControl);
        EXPECT_EQ(countWrongPlaneBytes([](uint16_t, int) -> uint8_t { return 0; }), 0)
            << "every byte of every plane, 0x8000 up included, is 0";
    }
}

TEST(PlanarMode, DisplayShowsThePlanesFourPixelsToAByte)
{
    startPlanar();
    fillPlanesWithPattern();

    struct Shown {
        int pictures = 0;
        uint16_t startAddress = 0xFFFF;
        uint64_t retraceDot = 0;
    } shown;
    setPictureHook(
        [](const VgaPicture& picture, void* context) {
            auto& s = *static_cast<Shown*>(context);
            ++s.pictures;
            s.startAddress = picture.startAddress;
            s.retraceDot = picture.retraceDot;
        },
        &shown);

    struct Step {
        uint16_t page;  // passed to showPage
        uint16_t start; // where the picture then starts
    };
    // Page 0x4080 is expected to start at 0x4000, because showPage writes the low byte of the
    // start address as 0. Going back to 0x0000 last shows that the flip works both ways.
    const Step steps[] = {{0x0000, 0x0000}, {0x4000, 0x4000}, {0x4080, 0x4000}, {0x0000, 0x0000}};
    int pictures = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("showPage " + std::to_string(step.page));
        showPage(step.page);
        passOneRetrace();
        ++pictures;
        ASSERT_EQ(shown.pictures, pictures);
        EXPECT_EQ(shown.startAddress, step.start);
        EXPECT_EQ(shown.retraceDot % dotsPerFrame, retraceStart);

        const VgaPicture& picture = emulatedVga().picture;
        int wrong = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const auto offset = static_cast<uint16_t>(step.start + y * 80 + (x >> 2));
                const uint8_t want = planePattern(offset, x & 3);
                const uint8_t actual = picture.pixels[y * 320 + x];
                if (actual != want && ++wrong <= 8) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") shows " << int{actual} << ", expected "
                                  << int{want};
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    setPictureHook(nullptr, nullptr);
}

// A single byte stored into one plane shows as exactly one pixel.
TEST(PlanarMode, EachPixelIsOneByteOfOnePlane)
{
    struct PixelCase {
        int x;
        int y;
        uint16_t byte; // from the start of the page
        int plane;
    };
    // The byte is y * 80 + x / 4 and the plane x modulo 4: (319, 199) gives 15920 + 79 = 15999 and
    // plane 3. The cases take two opposite corners and the steps to the next byte and the next
    // row.
    const PixelCase cases[] = {
        {0, 0, 0, 0}, {3, 0, 0, 3}, {4, 0, 1, 0}, {0, 1, 80, 0}, {319, 199, 15999, 3}, {161, 100, 8040, 1},
    };
    for (const uint16_t page : {firstPage, secondPage}) {
        for (const PixelCase& c : cases) {
            SCOPED_TRACE("page " + std::to_string(page) + ", pixel (" + std::to_string(c.x) + ", " +
                         std::to_string(c.y) + ")");
            startPlanar();
            showPage(page);
            setMapMask(static_cast<uint8_t>(1 << c.plane));
            storeVideoByte(static_cast<uint16_t>(page + c.byte), 0x99);
            passOneRetrace();

            EXPECT_EQ(pagePixel(page, c.x, c.y), 0x99);
            const VgaPicture& picture = emulatedVga().picture;
            EXPECT_EQ(picture.pixels[c.y * 320 + c.x], 0x99);
            int lit = 0;
            for (const uint8_t pixel : picture.pixels) {
                lit += pixel != 0;
            }
            EXPECT_EQ(lit, 1);
        }
    }
}

TEST(PlanarMode, TextModeIsOneModeSet)
{
    startPlanar();
    OperationRecorder recorder;
    enterTextMode();
    const std::vector<PortAccess> expected = {{VgaOperationKind::setMode, 0, 0x03}};
    EXPECT_EQ(portAccesses(recorder.stop()), expected);
    EXPECT_EQ(emulatedVga().videoMode, 0x03);
}

// ---------------------------------------------------------------------------
// showPage and waitRetrace

TEST(ShowPage, WritesStartAddressHighThenZeroLowAsWordWrites)
{
    struct Case {
        uint16_t page;
        uint16_t high; // the word for index 0x0C
    };
    // The low byte of the word selects the register and the high byte is its value: for 0x4080 the
    // high byte 0x40 and the index 0x0C make 0x400C, so the 0x80 is lost.
    const Case cases[] = {{0x0000, 0x000C}, {0x4000, 0x400C}, {0x4080, 0x400C}, {0x8000, 0x800C}};
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        startPlanar();
        // Written ahead of the recorder to stay out of the expected sequence. No retrace passes
        // before shownBefore is taken, so the 0x55 is in the register but not yet latched.
        writePort(crtcIndex, 0x0D);
        writePort(crtcData, 0x55); // a stale low byte, which must go
        const uint16_t shownBefore = emulatedVga().latchedStartAddress;

        OperationRecorder recorder;
        showPage(c.page);
        const std::vector<PortAccess> expected = {
            {VgaOperationKind::writePortWord, crtcIndex, c.high},
            {VgaOperationKind::writePortWord, crtcIndex, 0x000D},
        };
        EXPECT_EQ(portAccesses(recorder.stop()), expected);
        EXPECT_EQ(crtcRegister(0x0C), c.high >> 8);
        EXPECT_EQ(crtcRegister(0x0D), 0);

        // In force from the next retrace on, not before.
        EXPECT_EQ(emulatedVga().latchedStartAddress, shownBefore);
        passOneRetrace();
        EXPECT_EQ(emulatedVga().latchedStartAddress, c.page & 0xFF00);
    }
}

TEST(WaitRetrace, ReturnsAtTheEndOfTheRetraceUnderWayOrOfTheNextOne)
{
    struct Case {
        const char* name;
        uint64_t enteredAt;
        uint64_t returnsAt;
        bool duringRetrace;
    };
    // With 800 dots a line the retrace runs from dot 329600 to 331199, and a frame is 359200 dots.
    // Entered at 1000 or inside that stretch, the wait ends at 331200; entered at 331200 it has to
    // run on to 359200 + 331200 = 690400.
    const Case cases[] = {
        {"start of the first frame", 0, retraceEnd, false},
        {"early in the frame", 1000, retraceEnd, false},
        {"one dot before the retrace", retraceStart - 1, retraceEnd, false},
        {"first dot of the retrace", retraceStart, retraceEnd, true},
        {"middle of the retrace", retraceStart + dotsPerLine, retraceEnd, true},
        {"last dot of the retrace", retraceEnd - 1, retraceEnd, true},
        {"just after the retrace", retraceEnd, dotsPerFrame + retraceEnd, false},
        {"last dot of the frame", dotsPerFrame - 1, dotsPerFrame + retraceEnd, false},
        {"in the second frame's retrace", dotsPerFrame + retraceStart + 5, dotsPerFrame + retraceEnd, true},
        {"late in the third frame", 3 * dotsPerFrame - 10, 3 * dotsPerFrame + retraceEnd, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startPlanar();
        // The table is built on the constants of test_support.h, so the emulator's own timing is
        // matched with them first; a mismatch would otherwise look like a wrong result of
        // waitRetrace.
        const FrameTiming timing = currentFrameTiming();
        ASSERT_EQ(timing.dotsPerLine, dotsPerLine);
        ASSERT_EQ(uint64_t{timing.dotsPerLine} * timing.linesPerFrame, dotsPerFrame);
        ASSERT_EQ(timing.retraceStartLine, 412u);
        ASSERT_EQ(timing.retraceEndLine, 414u);
        advanceVgaClockTo(c.enteredAt);
        ASSERT_EQ(emulatedVga().dotClock, c.enteredAt);

        OperationRecorder recorder;
        waitRetrace();
        const std::vector<VgaOperation>& log = recorder.stop();
        EXPECT_EQ(emulatedVga().dotClock, c.returnsAt);

        // Nothing but polls of input status 1, the first seeing the retrace
        // or not as the clock says, the last seeing it over.
        ASSERT_GE(log.size(), 2u);
        // Bit 3 (0x08) of input status 1 is set during the vertical retrace. Two polls are the
        // least possible, one that sees it set and a last that sees it clear, and sawRetrace
        // rejects a wait that returned without meeting one.
        bool sawRetrace = false;
        for (const VgaOperation& op : log) {
            EXPECT_EQ(op.kind, VgaOperationKind::readPort);
            EXPECT_EQ(op.address, inputStatus1);
            sawRetrace = sawRetrace || (op.value & 0x08) != 0;
        }
        EXPECT_EQ((log.front().value & 0x08) != 0, c.duringRetrace);
        EXPECT_EQ(log.back().value & 0x08, 0);
        EXPECT_TRUE(sawRetrace);
    }
}

TEST(WaitRetrace, CalledAgainAtOnceWaitsForTheNextRetrace)
{
    startPlanar();
    waitRetrace();
    EXPECT_EQ(emulatedVga().dotClock, retraceEnd);
    // The first wait ends on the first dot after the retrace, so the second cannot reuse it and
    // takes a full frame: 331200 + 359200 = 690400.
    waitRetrace();
    EXPECT_EQ(emulatedVga().dotClock, dotsPerFrame + retraceEnd);
}

// The driver shows a page and waits: once the wait is over, the page shown
// is the new one, and the other can be drawn into.
TEST(WaitRetrace, AfterShowPageTheNewPageIsOnTheScreen)
{
    for (const uint16_t page : {secondPage, firstPage}) {
        SCOPED_TRACE("page " + std::to_string(page));
        startPlanar();
        // Exclusive-or with secondPage names the other page, which holds while firstPage is 0.
        // That page is latched first, so that the change to the new one is visible.
        showPage(static_cast<uint16_t>(page ^ secondPage));
        passOneRetrace();
        // The 1000 dots put showPage well clear of a retrace: the clock is then about 1000 dots
        // into the second frame, and the next retrace start, where the address is latched, falls
        // inside waitRetrace.
        advanceVgaClockTo(emulatedVga().dotClock + 1000);
        showPage(page);
        waitRetrace();
        EXPECT_EQ(emulatedVga().latchedStartAddress, page);
        EXPECT_EQ(emulatedVga().picture.startAddress, page);
    }
}

// ---------------------------------------------------------------------------
// Palette

TEST(Palette, LoadsFourRampsOfSixtyFourLevels)
{
    startPlanar();
    loadPalette();
    const auto& entries = emulatedVga().dac.entries;

    struct Entry {
        int index;
        uint8_t red, green, blue;
    };
    // Literal entries, independent of the formula in the loop below: 200 = 192 + 8 is yellow at
    // level 8, and 178 = 128 + 50 is red at level 50.
    const Entry listed[] = {
        {0, 0, 0, 0},    {64, 0, 0, 0},   {128, 0, 0, 0},   {192, 0, 0, 0}, {63, 0, 0, 63},
        {127, 0, 63, 0}, {191, 63, 0, 0}, {255, 63, 63, 0}, {200, 8, 8, 0}, {1, 0, 0, 1},
        {100, 0, 36, 0}, {178, 50, 0, 0}, {129, 1, 0, 0},
    };
    for (const Entry& e : listed) {
        SCOPED_TRACE("index " + std::to_string(e.index));
        EXPECT_EQ(entries[e.index][0], e.red);
        EXPECT_EQ(entries[e.index][1], e.green);
        EXPECT_EQ(entries[e.index][2], e.blue);
    }
    // Every level of every ramp: blue (0, 0, i), green (0, i, 0), red
    // (i, 0, 0), yellow (i, i, 0).
    for (int index = 0; index < 256; ++index) {
        const auto level = static_cast<uint8_t>(index % 64);
        const int ramp = index / 64;
        const uint8_t want[3] = {static_cast<uint8_t>(ramp >= 2 ? level : 0),
                                 static_cast<uint8_t>(ramp == 1 || ramp == 3 ? level : 0),
                                 static_cast<uint8_t>(ramp == 0 ? level : 0)};
        for (int component = 0; component < 3; ++component) {
            EXPECT_EQ(entries[index][component], want[component])
                << "index " << index << " component " << component;
        }
    }
}

TEST(Palette, WritesEachEntryByItsOwnIndexRampByRampForEachLevel)
{
    startPlanar();
    OperationRecorder recorder;
    loadPalette();
    const std::vector<VgaOperation>& log = recorder.stop();

    std::vector<PortAccess> expected;
    // The level is the outer loop, so the indices run 0, 64, 128, 192, 1, 65 and so on: 256
    // entries of four writes, or 1024 accesses. The index is written anew for each entry, since
    // the DAC's own advance would lead to the next level of the same ramp.
    for (int level = 0; level < 64; ++level) {
        const auto i = static_cast<uint16_t>(level);
        const uint16_t entries[4][4] = {{i, 0, 0, i},
                                        {static_cast<uint16_t>(64 + i), 0, i, 0},
                                        {static_cast<uint16_t>(128 + i), i, 0, 0},
                                        {static_cast<uint16_t>(192 + i), i, i, 0}};
        for (const auto& entry : entries) {
            expected.push_back({VgaOperationKind::writePort, dacWriteIndex, entry[0]});
            for (int component = 1; component < 4; ++component) {
                expected.push_back({VgaOperationKind::writePort, dacData, entry[component]});
            }
        }
    }
    std::vector<PortAccess> actual;
    // Taken from the whole log instead of through portAccesses, so that a store to video memory
    // would show as well.
    for (const VgaOperation& op : log) {
        actual.push_back({op.kind, op.address, op.value});
    }
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) {
        ASSERT_EQ(actual[n], expected[n]) << "access " << n << " (entry " << n / 4 << " of the load)";
    }
}

TEST(Palette, SetDacEntryWritesIndexThenRedGreenBlue)
{
    struct Case {
        uint8_t index, red, green, blue;
    };
    const Case cases[] = {{0x90, 1, 2, 3}, {0, 63, 0, 63}, {255, 17, 42, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        startPlanar();
        OperationRecorder recorder;
        setDacEntry(c.index, c.red, c.green, c.blue);
        const std::vector<PortAccess> expected = {
            {VgaOperationKind::writePort, dacWriteIndex, c.index},
            {VgaOperationKind::writePort, dacData, c.red},
            {VgaOperationKind::writePort, dacData, c.green},
            {VgaOperationKind::writePort, dacData, c.blue},
        };
        EXPECT_EQ(portAccesses(recorder.stop()), expected);
        const auto& entries = emulatedVga().dac.entries;
        EXPECT_EQ(entries[c.index][0], c.red);
        EXPECT_EQ(entries[c.index][1], c.green);
        EXPECT_EQ(entries[c.index][2], c.blue);
    }
}

// ---------------------------------------------------------------------------
// Background

// Before painting, plane p holds 0xE0 + p everywhere, and the map mask
// enables only two planes.
uint8_t untouched(uint16_t, int plane)
{
    return static_cast<uint8_t>(0xE0 + plane);
}

void prepareForBackground()
{
    startPlanar();
    for (int plane = 0; plane < 4; ++plane) {
        setMapMask(static_cast<uint8_t>(1 << plane));
        // Multiplying by 0x0101 puts the byte in both halves of the word, 0xE1 becoming 0xE1E1,
        // and 0x8000 such words cover the plane's 0x10000 bytes.
        fillVideoWords(0x0000, static_cast<uint16_t>(untouched(0, plane) * 0x0101), 0x8000);
    }
    // With planes 1 and 3 shut off, a paintBackground that relied on the mask it found would leave
    // them at 0xE1 and 0xE3.
    setMapMask(0x05);
}

uint8_t bandColour(uint8_t base, int row)
{
    // Whole-number division gives one colour to four rows, and the cast keeps the sum modulo 256:
    // base 255 in row 199 is 255 + 50 - 49 = 256, so 0.
    return static_cast<uint8_t>(base + 50 - row / 4);
}

TEST(Background, PaintsTheDisplayedBytesOfThePageAndNothingElse)
{
    struct Case {
        uint16_t page;
        uint8_t base;
    };
    const Case cases[] = {
        {firstPage, 128}, {secondPage, 128}, {secondPage, 206}, {firstPage, 255}, {firstPage, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page) + ", base " + std::to_string(c.base));
        prepareForBackground();
        OperationRecorder recorder;
        paintBackground(c.page, c.base);
        const std::vector<VgaOperation>& log = recorder.stop();

        // One map mask write, all four planes, before any store.
        const std::vector<PortAccess> expected = {{VgaOperationKind::writePortWord, sequencerIndex, 0x0F02}};
        EXPECT_EQ(portAccesses(log), expected);
        ASSERT_FALSE(log.empty());
        EXPECT_FALSE(isStore(log.front()));
        EXPECT_EQ(sequencerRegister(2), 0x0F) << "the map mask is left at all planes";

        // Offsets page + 0 to page + 0x3E7F, ascending, four rows to a band.
        const std::vector<ByteStore> stores = byteStores(log);
        ASSERT_EQ(stores.size(), 16000u);
        int wrong = 0;
        // 200 rows of 80 bytes are 16000 stores, and i / 80 is the row: store 320 is the first of
        // row 4 and takes the second band's colour.
        for (uint16_t i = 0; i < 16000; ++i) {
            const ByteStore want{static_cast<uint16_t>(c.page + i), bandColour(c.base, i / 80), 0x0F};
            if (stores[i] != want && ++wrong <= 8) {
                ADD_FAILURE() << "store " << i << " is at 0x" << std::hex << stores[i].offset << " value 0x"
                              << int{stores[i].value} << " mask 0x" << int{stores[i].mapMask};
            }
        }

        // The page's last 384 bytes, the other page and everything from
        // 0x8000 up keep what they held.
        EXPECT_EQ(countWrongPlaneBytes([&c](uint16_t offset, int plane) {
                      // The difference is a signed int, so an offset below the page comes out
                      // negative and counts as untouched: 0 - 0x4000 is -16384.
                      const int relative = offset - c.page;
                      return relative >= 0 && relative < 16000 ? bandColour(c.base, relative / 80)
                                                               : untouched(offset, plane);
                  }),
                  0);
    }
}

TEST(Background, RowsShowTheirBandColour)
{
    struct Case {
        uint8_t base;
        int row;
        uint8_t colour;
    };
    // Row 195 lies in band 195 / 4 = 48 and gives 128 + 50 - 48 = 130; row 196 starts the last
    // band, 49, with 129. Base 206 reaches 256 in the top band, which is stored as 0.
    const Case cases[] = {
        {128, 0, 178},
        {128, 3, 178},
        {128, 4, 177},
        {128, 195, 130},
        {128, 196, 129},
        {128, 199, 129},
        // 8-bit sums: the top bands pass 255 and start again from 0.
        {206, 0, 0},
        {206, 3, 0},
        {206, 4, 255},
        {206, 199, 207},
        {255, 199, 0},
        {255, 0, 49},
    };
    for (const uint16_t page : {firstPage, secondPage}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("page " + std::to_string(page) + ", base " + std::to_string(c.base) + ", row " +
                         std::to_string(c.row));
            prepareForBackground();
            paintBackground(page, c.base);
            for (int x = 0; x < 320; ++x) {
                ASSERT_EQ(pagePixel(page, x, c.row), c.colour) << "x " << x;
            }
        }
    }
}

} // namespace
