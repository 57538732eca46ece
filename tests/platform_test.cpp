/*
 * Drives an emulated VGA adapter through its ports, its memory window and its mode set, and checks
 * what then stands in the planes, the registers, the DAC, the pictures and the operation log. The
 * adapter is one shared object that keeps its state between calls, so the fixture resets it around
 * each test, and order matters: mode set before unchaining, Map Mask before a store, picture hook
 * before the retrace. Time is a count of dots that moves when a test advances it or polls the
 * status port. When it passes a vertical retrace, the hook appends the picture to a vector that
 * the tests inspect.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/emulated_vga.h"
#include "platform/adapter.h"
#include "test_support.h"

namespace {

// Index first, then data at the next port up. The index stays selected afterwards, so a later data
// write without an index of its own would reach the same register.
void setRegister(uint16_t indexPort, uint8_t index, uint8_t value)
{
    writePort(indexPort, index);
    writePort(static_cast<uint16_t>(indexPort + 1), value);
}

// Not a passive look: it writes the index port before it reads, so it changes the selected index
// and ends a status poll that is under way.
uint8_t readRegister(uint16_t indexPort, uint8_t index)
{
    writePort(indexPort, index);
    return readPort(static_cast<uint16_t>(indexPort + 1));
}

// The steps that take mode 13h to the unchained two-page mode.
enum SetupStep : unsigned {
    chain4Off = 1,
    oddEvenOff = 2,
    doubleWordOff = 4,
    byteModeOn = 8,
    allSteps = 15,
};

// Applies the chosen steps by read-modify-write, so the other bits of each register survive. In
// the Memory Mode register bits 3 and 2 end as 0 and 1 for allSteps, and as 0 and 0 for chain4Off
// alone.
void unchain(unsigned steps)
{
    uint8_t memoryMode = readRegister(sequencerIndex, 4);
    if (steps & chain4Off) {
        memoryMode = static_cast<uint8_t>(memoryMode & ~0x08);
    }
    if (steps & oddEvenOff) {
        memoryMode = static_cast<uint8_t>(memoryMode | 0x04);
    } else {
        // Cleared rather than left as it was: a call without oddEvenOff actively turns odd/even
        // addressing on, while the other steps, when left out, leave their bit alone.
        memoryMode = static_cast<uint8_t>(memoryMode & ~0x04);
    }
    setRegister(sequencerIndex, 4, memoryMode);
    if (steps & doubleWordOff) {
        setRegister(crtcIndex, 0x14, static_cast<uint8_t>(readRegister(crtcIndex, 0x14) & ~0x40));
    }
    if (steps & byteModeOn) {
        setRegister(crtcIndex, 0x17, static_cast<uint8_t>(readRegister(crtcIndex, 0x17) | 0x40));
    }
}

// The mode set has to come first, because it puts chain 4 and double-word addressing back. It also
// clears the memory, so tests that start here can count on zeros in the bytes they have not
// written.
void enterUnchainedMode()
{
    setVideoMode(0x13);
    unchain(allSteps);
}

// Reads the planes directly and not through the window, so the result does not depend on Read Map
// Select or on the addressing mode.
std::array<uint8_t, 4> planesAt(uint16_t offset)
{
    return {readPlaneByte(0, offset), readPlaneByte(1, offset), readPlaneByte(2, offset),
            readPlaneByte(3, offset)};
}

// Put a different byte into each plane at `offset`.
void seedPlanes(uint16_t offset, std::array<uint8_t, 4> bytes)
{
    // Relies on unchained mode, where the Map Mask alone picks the plane. The mask is left at 8,
    // plane 3 only, so a test must set its own mask after seeding and before the store it checks.
    for (int plane = 0; plane < 4; ++plane) {
        setMapMask(static_cast<uint8_t>(1u << plane));
        storeVideoByte(offset, bytes[plane]);
    }
}

// At file level because the picture hook is a plain function. It grows by one entry for each
// retrace passed while the hook is set, and whoever counts pictures must clear it first.
std::vector<VgaPicture> pictures;

void collectPicture(const VgaPicture& picture, void*)
{
    pictures.push_back(picture);
}

class Adapter : public testing::Test {
protected:
    void SetUp() override
    {
        resetProgramState();
        pictures.clear();
    }
    void TearDown() override
    {
        resetProgramState();
        pictures.clear();
    }

    // Run the clock to the start of the next retrace.
    static void passNextRetrace()
    {
        const uint64_t now = emulatedVga().dotClock;
        const uint64_t next = (now < retraceStart)
                                  ? retraceStart
                                  : ((now - retraceStart) / dotsPerFrame + 1) * dotsPerFrame + retraceStart;
        advanceVgaClockTo(next);
    }
};

// ---------------------------------------------------------------------------
// Mode set

TEST_F(Adapter, Mode13hIsChainedWithAllPlanesEnabledAndMemoryCleared)
{
    // Everything the mode set must put right is first put wrong: chain 4 off, all 65536 bytes of
    // each plane nonzero (0x8000 words), and a Map Mask of 3. Without this the checks could pass
    // on state left by the reset.
    enterUnchainedMode();
    setMapMask(0x0F);
    fillVideoWords(0, 0xA5C3, 0x8000);
    setMapMask(0x03);

    setVideoMode(0x13);
    EXPECT_EQ(emulatedVga().videoMode, 0x13);
    EXPECT_EQ(readRegister(sequencerIndex, 2) & 0x0F, 0x0F) << "map mask";
    EXPECT_NE(readRegister(sequencerIndex, 4) & 0x08, 0) << "chain 4";
    EXPECT_NE(readRegister(crtcIndex, 0x14) & 0x40, 0) << "double-word addressing";
    EXPECT_EQ(readRegister(crtcIndex, 0x17) & 0x40, 0) << "byte mode";
    uint32_t nonZero = 0;
    for (uint32_t offset = 0; offset < 0x10000; ++offset) {
        for (int plane = 0; plane < 4; ++plane) {
            // Counts instead of expecting byte by byte, so a failure gives one message and not up
            // to 262144 of them.
            nonZero += readPlaneByte(plane, static_cast<uint16_t>(offset)) != 0;
        }
    }
    EXPECT_EQ(nonZero, 0u);
}

// 0x93 is 0x13 with bit 7 set. The bit asks for the memory to be kept and is not part of the mode
// number the adapter then reports.
TEST_F(Adapter, ModeNumberWithBit7KeepsTheMemory)
{
    enterUnchainedMode();
    seedPlanes(0x1234, {1, 2, 3, 4});
    setVideoMode(0x93);
    EXPECT_EQ(emulatedVga().videoMode, 0x13);
    EXPECT_EQ(planesAt(0x1234), (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

TEST_F(Adapter, TextModeIsOddEvenInPlanesZeroAndOne)
{
    // Starting from unchained mode makes the checks count: there bit 2 of the Memory Mode register
    // is set and the Map Mask is 0x0F, so the text mode set has to change both.
    enterUnchainedMode();
    setVideoMode(0x03);
    EXPECT_EQ(emulatedVga().videoMode, 0x03);
    const uint8_t memoryMode = readRegister(sequencerIndex, 4);
    EXPECT_EQ(memoryMode & 0x08, 0) << "chain 4";
    EXPECT_EQ(memoryMode & 0x04, 0) << "odd/even";
    EXPECT_EQ(readRegister(sequencerIndex, 2) & 0x0F, 0x03) << "map mask";
}

// ---------------------------------------------------------------------------
// Stores and loads through the window

// Unchained: a byte lands at its offset in exactly the planes of the map
// mask (its low four bits), and the other planes keep theirs.
TEST_F(Adapter, UnchainedStoreReachesExactlyTheMaskedPlanes)
{
    enterUnchainedMode();
    const uint16_t offset = 0x4321;
    const std::array<uint8_t, 4> before = {0x10, 0x20, 0x30, 0x40};
    std::vector<uint8_t> masks;
    for (int m = 0; m < 16; ++m) {
        masks.push_back(static_cast<uint8_t>(m));
    }
    // After the sixteen plain masks come some with high bits that must be ignored: 0xF0 reaches no
    // plane, 0xF5 acts as 5, 0x3A as 0x0A and 0xFF as 0x0F.
    masks.insert(masks.end(), {0xF0, 0xF5, 0x3A, 0xFF});
    for (const uint8_t mask : masks) {
        SCOPED_TRACE("map mask " + std::to_string(mask));
        // Seeded again for every mask, since the store before has changed some planes. The bytes
        // on either side get values of their own, so that a store that spills over shows up.
        seedPlanes(offset, before);
        seedPlanes(offset - 1, {0x51, 0x52, 0x53, 0x54});
        seedPlanes(offset + 1, {0x61, 0x62, 0x63, 0x64});
        setMapMask(mask);
        storeVideoByte(offset, 0xE7);
        const std::array<uint8_t, 4> after = planesAt(offset);
        for (int plane = 0; plane < 4; ++plane) {
            // The shift binds tighter than the and, so this tests bit `plane` of the mask. For
            // 0x3A bits 1 and 3 are set, so planes 1 and 3 hold 0xE7 and planes 0 and 2 keep 0x10
            // and 0x30.
            EXPECT_EQ(after[plane], (mask >> plane & 1) ? 0xE7 : before[plane]) << "plane " << plane;
        }
        EXPECT_EQ(planesAt(offset - 1), (std::array<uint8_t, 4>{0x51, 0x52, 0x53, 0x54}));
        EXPECT_EQ(planesAt(offset + 1), (std::array<uint8_t, 4>{0x61, 0x62, 0x63, 0x64}));
    }
}

TEST_F(Adapter, WordStoresAreTwoByteStoresLowFirst)
{
    enterUnchainedMode();
    seedPlanes(0x0200, {1, 2, 3, 4});
    seedPlanes(0x0201, {5, 6, 7, 8});
    setMapMask(0x06);
    // The low byte 0xAA goes to 0x0200 and the high byte 0xBB to 0x0201, both into planes 1 and 2
    // as mask 6 says.
    storeVideoWord(0x0200, 0xBBAA);
    EXPECT_EQ(planesAt(0x0200), (std::array<uint8_t, 4>{1, 0xAA, 0xAA, 4}));
    EXPECT_EQ(planesAt(0x0201), (std::array<uint8_t, 4>{5, 0xBB, 0xBB, 8}));
}

TEST_F(Adapter, WordRunsAscendAndWrapWithinTheWindow)
{
    enterUnchainedMode();
    struct Case {
        uint16_t offset;
        uint16_t count;
    };
    // Two words at 0xFFFE fill 0xFFFE, 0xFFFF, 0x0000 and 0x0001. One word at 0xFFFF is split,
    // with its low byte at the end of the window and its high byte at 0. A count of 0 must store
    // nothing.
    const Case cases[] = {{0x0100, 3}, {0xFFFE, 2}, {0xFFFF, 1}, {0x0300, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("run of " + std::to_string(c.count) + " at " + std::to_string(c.offset));
        setMapMask(0x0F);
        fillVideoWords(0, 0, 0x8000);
        setMapMask(0x09);
        fillVideoWords(c.offset, 0x2211, c.count);
        for (uint32_t a = 0; a < 0x10000; ++a) {
            const auto offset = static_cast<uint16_t>(a);
            // The distance from the start of the run, modulo 65536, so a wrapped run needs no case
            // of its own. For the run at 0xFFFE, offset 0x0001 gives 3, which is below 4 and odd,
            // so the high byte 0x22 is expected.
            const auto index = static_cast<uint16_t>(offset - c.offset);
            uint8_t want = 0;
            if (index < 2u * c.count) {
                want = (index & 1) ? 0x22 : 0x11;
            }
            const std::array<uint8_t, 4> got = planesAt(offset);
            ASSERT_EQ(got, (std::array<uint8_t, 4>{want, 0, 0, want})) << "offset " << offset;
        }
    }
}

// Mode 13h as set: chain 4, the offset's low two bits pick the plane.
TEST_F(Adapter, ChainedStoresPickThePlaneByTheLowBits)
{
    setVideoMode(0x13);
    for (uint16_t offset = 0x0100; offset < 0x0108; ++offset) {
        storeVideoByte(offset, static_cast<uint8_t>(0xA0 + (offset & 7)));
    }
    for (uint16_t offset = 0x0100; offset < 0x0108; ++offset) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        EXPECT_EQ(loadVideoByte(offset), 0xA0 + (offset & 7));
        // In a plane the byte lies at the offset with its low two bits cleared: offset 0x0105 is
        // stored in plane 1 at 0x0104. The four planes at that place thus hold four neighbouring
        // offsets, 0x0104 to 0x0107.
        const std::array<uint8_t, 4> cell = planesAt(static_cast<uint16_t>(offset & ~3));
        for (int plane = 0; plane < 4; ++plane) {
            const uint16_t stored = static_cast<uint16_t>((offset & ~3) | plane);
            EXPECT_EQ(cell[plane], 0xA0 + (stored & 7));
        }
    }
    // Only every fourth byte of a plane is reached.
    for (uint16_t offset = 0x0100; offset < 0x0108; ++offset) {
        // These places still hold the zeros of the mode set, so a store that kept its low bits in
        // the plane address would be seen here.
        if (offset & 3) {
            EXPECT_EQ(planesAt(offset), (std::array<uint8_t, 4>{0, 0, 0, 0})) << "offset " << offset;
        }
    }
}

// Odd/even: bit 0 of the offset picks planes 1 and 3 or 0 and 2; the map
// mask still applies.
TEST_F(Adapter, OddEvenStoresAndLoads)
{
    enterUnchainedMode();
    unchain(chain4Off); // chain 4 off, odd/even back on
    ASSERT_EQ(readRegister(sequencerIndex, 4) & 0x0C, 0);
    setMapMask(0x0F);
    // The even offset reaches planes 0 and 2, the odd one planes 1 and 3, and both land at byte
    // 0x0040 because bit 0 is dropped from the plane address. That is why 0x0041 stays zero in all
    // planes.
    storeVideoByte(0x0040, 0x11);
    storeVideoByte(0x0041, 0x22);
    EXPECT_EQ(planesAt(0x0040), (std::array<uint8_t, 4>{0x11, 0x22, 0x11, 0x22}));
    EXPECT_EQ(planesAt(0x0041), (std::array<uint8_t, 4>{0, 0, 0, 0}));

    setMapMask(0x03); // as text mode leaves it: characters and attributes
    // The mask and the odd/even choice are combined: offset 0x0040 now reaches plane 0 only and
    // 0x0041 plane 1 only, while planes 2 and 3 keep 0x11 and 0x22.
    storeVideoByte(0x0040, 0x33);
    storeVideoByte(0x0041, 0x44);
    EXPECT_EQ(planesAt(0x0040), (std::array<uint8_t, 4>{0x33, 0x44, 0x11, 0x22}));

    struct Case {
        uint8_t readMap;
        uint16_t offset;
        uint8_t want;
    };
    // Bit 1 of the read map picks the pair of planes and bit 0 of the offset replaces bit 0 of the
    // read map. So read map 1 at 0x40 reads plane 0 (0x33), and read map 2 at 0x41 reads plane 3
    // (0x22).
    const Case cases[] = {{0, 0x40, 0x33}, {0, 0x41, 0x44}, {2, 0x40, 0x11},
                          {2, 0x41, 0x22}, {1, 0x40, 0x33}, {3, 0x41, 0x22}};
    for (const Case& c : cases) {
        setRegister(graphicsIndex, 4, c.readMap);
        EXPECT_EQ(loadVideoByte(c.offset), c.want) << "read map " << int{c.readMap} << " offset " << c.offset;
    }
}

// Unchained reads return the plane that Read Map Select (0x3CE/0x3CF, 4)
// names, by its low two bits.
TEST_F(Adapter, UnchainedLoadsReadTheSelectedPlane)
{
    enterUnchainedMode();
    seedPlanes(0x7E7F, {0xC0, 0xC1, 0xC2, 0xC3});
    struct Case {
        uint8_t readMap;
        uint8_t want;
    };
    const Case cases[] = {{0, 0xC0}, {1, 0xC1}, {2, 0xC2}, {3, 0xC3}, {4, 0xC0}, {7, 0xC3}};
    for (const Case& c : cases) {
        setRegister(graphicsIndex, 4, c.readMap);
        // The register gives back the whole value written, 7 for instance, even though the load
        // uses just its low two bits and so reads plane 3.
        EXPECT_EQ(readRegister(graphicsIndex, 4), c.readMap);
        EXPECT_EQ(loadVideoByte(0x7E7F), c.want) << "read map " << int{c.readMap};
    }
    // A load changes nothing.
    EXPECT_EQ(planesAt(0x7E7F), (std::array<uint8_t, 4>{0xC0, 0xC1, 0xC2, 0xC3}));
}

// ---------------------------------------------------------------------------
// The DAC

// One step of an exchange with the DAC: a byte written to a port, a byte
// read from a port and compared under a mask, or a component of an entry as
// the adapter holds it for the picture.
struct DacStep {
    enum Kind { write, read, held } kind;
    uint16_t where; // the port, or for `held` the entry
    uint8_t value;
    uint8_t detail; // the mask of a read, the component of `held`
};

using DacSteps = std::vector<DacStep>;

DacSteps writeTo(uint16_t port, std::initializer_list<uint8_t> values)
{
    DacSteps steps;
    for (const uint8_t v : values) {
        steps.push_back({DacStep::write, port, v, 0});
    }
    return steps;
}

// One port read for each wanted byte. The reads move the DAC on through its entries, so the number
// of values matters as much as what they are.
DacSteps readFrom(uint16_t port, std::initializer_list<uint8_t> wanted, uint8_t mask = 0xFF)
{
    DacSteps steps;
    for (const uint8_t v : wanted) {
        steps.push_back({DacStep::read, port, v, mask});
    }
    return steps;
}

// Looks at the stored entry without touching a port, so it can stand between other steps without
// moving an index.
DacSteps expectHeld(uint8_t entry, uint8_t component, uint8_t want)
{
    return {{DacStep::held, entry, want, component}};
}

// Keeps the parts in the order given, which is the order they run in. The DAC remembers its index
// and component between accesses, so a changed order is a different test.
DacSteps joinSteps(std::initializer_list<DacSteps> parts)
{
    DacSteps steps;
    for (const DacSteps& part : parts) {
        steps.insert(steps.end(), part.begin(), part.end());
    }
    return steps;
}

TEST_F(Adapter, DacExchanges)
{
    struct Case {
        const char* what;
        DacSteps steps;
    };
    // In the first case six bytes fill entries 10 and 11, so the write index reads back as 12, and
    // the nine reads run on into entry 12, still 0. In the second, 0x40 loses its only set bit and
    // reads as 0. In the third, 10, 11 and 12 land in entry 0. In the fourth, 30 and 31 wait for a
    // third component that never comes, so entry 5 still reads 0, and the new write index drops
    // them.
    const Case cases[] = {
        {"three components an entry and the index advances; the state is 0 after a write index, 3 after a "
         "read index",
         joinSteps({writeTo(dacWriteIndex, {10}), writeTo(dacData, {1, 2, 3, 4, 5, 6}),
                    readFrom(dacWriteIndex, {12}), readFrom(dacReadIndex, {0x00}, 0x03),
                    writeTo(dacReadIndex, {10}), readFrom(dacReadIndex, {0x03}, 0x03),
                    readFrom(dacData, {1, 2, 3, 4, 5, 6, 0, 0, 0}), expectHeld(11, 2, 6)})},
        {"six bits a component",
         joinSteps({writeTo(dacWriteIndex, {200}), writeTo(dacData, {0xFF, 0x40, 0x7F}),
                    writeTo(dacReadIndex, {200}), readFrom(dacData, {0x3F, 0x00, 0x3F})})},
        {"the index wraps after entry 255",
         joinSteps({writeTo(dacWriteIndex, {255}), writeTo(dacData, {7, 8, 9, 10, 11, 12}),
                    writeTo(dacReadIndex, {255}), readFrom(dacData, {7, 8, 9, 10, 11, 12}),
                    expectHeld(0, 0, 10)})},
        {"an entry changes only with its third component; a new write index starts it afresh",
         joinSteps({writeTo(dacWriteIndex, {5}), writeTo(dacData, {30, 31}), writeTo(dacReadIndex, {5}),
                    readFrom(dacData, {0, 0, 0}), writeTo(dacWriteIndex, {5}), writeTo(dacData, {40, 41, 42}),
                    writeTo(dacReadIndex, {5}), readFrom(dacData, {40, 41, 42})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case expects entries it has not written to be 0, so none may see what the case
        // before it stored.
        resetProgramState();
        for (size_t n = 0; n < c.steps.size(); ++n) {
            const DacStep& step = c.steps[n];
            switch (step.kind) {
            case DacStep::write: writePort(step.where, step.value); break;
            case DacStep::read:
                EXPECT_EQ(readPort(step.where) & step.detail, step.value) << "step " << n;
                break;
            case DacStep::held:
                EXPECT_EQ(emulatedVga().dac.entries[step.where][step.detail], step.value) << "step " << n;
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The picture

uint8_t patternByte(int plane, uint32_t offset)
{
    // The lowest bit is forced on, so no byte is 0 and memory that was never written cannot match.
    // The term in offset >> 8 is needed because 256 * 7 is a multiple of 256: without it the
    // pattern would repeat every 256 bytes and a start address wrong by 256 would not show. Plane
    // 1 at 0x0100 gives 1792 + 3 + 61 = 1856, with the low bit 1857, stored as 0x41.
    return static_cast<uint8_t>((offset * 7 + (offset >> 8) * 3 + static_cast<uint32_t>(plane) * 61) | 1);
}

// Fill all four planes with patternByte through the window, as the program
// writes them: one plane at a time under the map mask.
void storePattern()
{
    for (int plane = 0; plane < 4; ++plane) {
        setMapMask(static_cast<uint8_t>(1u << plane));
        // The counter is wider than an offset because a 16-bit one would wrap to 0 and never reach
        // the limit.
        for (uint32_t offset = 0; offset < 0x10000; ++offset) {
            storeVideoByte(static_cast<uint16_t>(offset), patternByte(plane, offset));
        }
    }
}

// Each word carries the register index in its low byte and the data in its high byte. A start of
// 0x1234 is sent as 0x120C for the high half and 0x340D for the low half.
void setStartAddress(uint16_t start)
{
    writePortWord(crtcIndex, static_cast<uint16_t>((start & 0xFF00) | 0x0C));
    writePortWord(crtcIndex, static_cast<uint16_t>(start << 8 | 0x0D));
}

// Pixel (x, y) from the start address: plane x & 3, byte start + 80y + x/4.
bool pictureMatchesPattern(const VgaPicture& picture, uint16_t start, std::string& where)
{
    // Stops at the first pixel that differs and describes it in `where`; when the whole picture
    // matches, `where` is left untouched.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // The cast wraps the scan at the end of the 64 KB window. From start 0xFF00 the last
            // pixel, (319, 199), is at 65280 + 15920 + 79 = 81279, which wraps to 15743.
            const uint32_t offset = static_cast<uint16_t>(start + y * 80 + (x >> 2));
            const uint8_t want = patternByte(x & 3, offset);
            if (picture.pixels[y * 320 + x] != want) {
                where = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        std::to_string(picture.pixels[y * 320 + x]) + ", not " + std::to_string(want);
                return false;
            }
        }
    }
    return true;
}

TEST_F(Adapter, UnchainedPictureIsScannedFromTheStartAddress)
{
    enterUnchainedMode();
    storePattern();
    setPictureHook(collectPicture, nullptr);
    // A picture takes 16000 bytes of each plane. From 0xC17F it ends at 0xFFFE, just inside the
    // window, while 0xFF00 wraps after 256 bytes. 0x0050 is a shift of exactly one line.
    for (const uint16_t start : {0x0000, 0x4000, 0x0050, 0x1234, 0xC17F, 0xFF00}) {
        setStartAddress(start);
        passNextRetrace();
        ASSERT_FALSE(pictures.empty());
        EXPECT_EQ(pictures.back().startAddress, start);
        std::string where;
        EXPECT_TRUE(pictureMatchesPattern(pictures.back(), start, where))
            << "start " << start << ": " << where;
    }
}

// Each step of the set-up is needed: leaving one out shows a wrong picture.
TEST_F(Adapter, SetupMissingAStepShowsAWrongPicture)
{
    struct Case {
        const char* name;
        unsigned steps;
        bool right;
    };
    const Case cases[] = {
        {"every step", allSteps, true},
        {"chain 4 left on", allSteps & ~chain4Off, false},
        {"odd/even addressing on", allSteps & ~oddEvenOff, false},
        {"double-word addressing left on", allSteps & ~doubleWordOff, false},
        {"word mode left on", allSteps & ~byteModeOn, false},
        {"mode 13h as set", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset also returns the clock to the first frame and the vector is emptied, so
        // exactly one picture is due at the end of each case.
        resetProgramState();
        pictures.clear();
        setVideoMode(0x13);
        // Calling unchain(0) would not leave mode 13h as set, because without oddEvenOff it clears
        // bit 2 of the Memory Mode register. The last case therefore skips the call.
        if (c.steps != 0) {
            unchain(c.steps);
        }
        // Stored under the case's own addressing, so a missing step can spoil the picture either
        // as the bytes are stored or as they are scanned.
        storePattern();
        setPictureHook(collectPicture, nullptr);
        setStartAddress(0x4000);
        passNextRetrace();
        ASSERT_EQ(pictures.size(), 1u);
        std::string where;
        EXPECT_EQ(pictureMatchesPattern(pictures.back(), 0x4000, where), c.right) << where;
    }
}

// Mode 13h as the BIOS leaves it shows its memory as one linear picture.
TEST_F(Adapter, ChainedPictureIsLinear)
{
    setVideoMode(0x13);
    for (uint32_t i = 0; i < picturePixels; ++i) {
        // Without i / 320 the values would repeat every four lines, as 4 * 320 * 13 = 16640 is 65
        // * 256, and a picture shifted by four lines would look right.
        storeVideoByte(static_cast<uint16_t>(i), static_cast<uint8_t>(i * 13 + i / 320));
    }
    setPictureHook(collectPicture, nullptr);
    passNextRetrace();
    ASSERT_EQ(pictures.size(), 1u);
    for (uint32_t i = 0; i < picturePixels; ++i) {
        ASSERT_EQ(pictures[0].pixels[i], static_cast<uint8_t>(i * 13 + i / 320)) << "pixel " << i;
    }
}

// The display takes a new start address at the next vertical retrace, not
// when it is written; one written during a retrace waits for the next.
TEST_F(Adapter, StartAddressTakesEffectAtTheNextRetrace)
{
    enterUnchainedMode();
    setMapMask(0x0F);
    // 0x2000 words are 16384 bytes, enough for the 16000 a picture scans. Each page is one solid
    // value, so a picture tells which page it came from.
    fillVideoWords(0x0000, 0x1111, 0x2000);
    fillVideoWords(0x4000, 0x2222, 0x2000);
    fillVideoWords(0x8000, 0x3333, 0x2000);
    // Gives colour 0x22, the one the second page is filled with, a known entry, to check below
    // that a picture carries the DAC along with its pixels.
    writePort(dacWriteIndex, 0x22);
    writePort(dacData, 1);
    writePort(dacData, 2);
    writePort(dacData, 3);
    setPictureHook(collectPicture, nullptr);
    auto shows = [](const VgaPicture& p, uint8_t v) {
        for (uint32_t i = 0; i < picturePixels; ++i) {
            if (p.pixels[i] != v) {
                return false;
            }
        }
        return true;
    };

    passNextRetrace();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(shows(pictures[0], 0x11));
    EXPECT_EQ(pictures[0].retraceDot, retraceStart);

    // The first retrace is over by now, so the new address has to wait almost a whole frame.
    advanceVgaClockTo(retraceEnd + 100);
    setStartAddress(0x4000);
    // One dot before the retrace nothing may have changed: no new picture is delivered and the
    // adapter's current one still shows the old page. The next dot brings both.
    advanceVgaClockTo(dotsPerFrame + retraceStart - 1);
    EXPECT_EQ(pictures.size(), 1u) << "no retrace yet";
    EXPECT_TRUE(shows(emulatedVga().picture, 0x11));
    advanceVgaClockTo(dotsPerFrame + retraceStart);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[1].startAddress, 0x4000);
    EXPECT_TRUE(shows(pictures[1], 0x22));
    EXPECT_EQ(pictures[1].retraceDot, dotsPerFrame + retraceStart);
    EXPECT_EQ(pictures[1].dac[0x22][0], 1);
    EXPECT_EQ(pictures[1].dac[0x22][1], 2);
    EXPECT_EQ(pictures[1].dac[0x22][2], 3);

    // Written while the retrace is under way: the frame after it still shows
    // the old page.
    advanceVgaClockTo(dotsPerFrame + retraceStart + dotsPerLine);
    setStartAddress(0x8000);
    // The address was written one line into a two-line retrace, after that retrace had delivered
    // its picture. The count must stay at 2 until one dot before the following retrace, where page
    // 0x8000 appears.
    advanceVgaClockTo(2 * dotsPerFrame + retraceStart - 1);
    EXPECT_EQ(pictures.size(), 2u);
    advanceVgaClockTo(2 * dotsPerFrame + retraceStart);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[2].startAddress, 0x8000);
    EXPECT_TRUE(shows(pictures[2], 0x33));
}

// ---------------------------------------------------------------------------
// Timing and the virtual clock

TEST_F(Adapter, Mode13hFrameIs800DotsBy449LinesWithATwoLineRetrace)
{
    setVideoMode(0x13);
    const FrameTiming timing = currentFrameTiming();
    EXPECT_EQ(timing.dotsPerLine, 800u);
    EXPECT_EQ(timing.linesPerFrame, 449u);
    EXPECT_EQ(timing.retraceStartLine, 412u);
    EXPECT_EQ(timing.retraceEndLine - timing.retraceStartLine, 2u);
    // Computed in double because an integer division would give just 70. A frame is 800 * 449 =
    // 359200 dots, so the tolerance of 0.0005 Hz allows the dot rate to be off by about 180 dots a
    // second.
    const double hertz = double{dotsPerSecond} / (timing.dotsPerLine * timing.linesPerFrame);
    EXPECT_NEAR(hertz, 70.086, 0.0005);
    unchain(allSteps);
    EXPECT_EQ(currentFrameTiming().linesPerFrame, 449u) << "unchaining keeps the timing";
}

TEST_F(Adapter, InputStatusShowsTheRetraceOnItsTwoLines)
{
    setVideoMode(0x13);
    struct Case {
        uint64_t dot;
        bool retrace;
    };
    // Each edge is tested on both sides: the retrace includes its first dot and excludes
    // retraceEnd. The repeats one and a thousand frames later show that only the position within
    // the frame counts.
    const Case cases[] = {
        {0, false},
        {retraceStart - 1, false},
        {retraceStart, true},
        {retraceStart + dotsPerLine, true},
        {retraceEnd - 1, true},
        {retraceEnd, false},
        {dotsPerFrame - 1, false},
        {dotsPerFrame, false},
        {dotsPerFrame + retraceStart - 1, false},
        {dotsPerFrame + retraceStart, true},
        {1000 * dotsPerFrame + retraceEnd - 1, true},
        {1000 * dotsPerFrame + retraceEnd, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((inputStatusAt(c.dot) & 0x08) != 0, c.retrace) << "dot " << c.dot;
    }
}

// The virtual clock stands still until the status is polled (read twice in
// a row), then jumps to the moment it changes.
TEST_F(Adapter, VirtualClockJumpsToEachStatusChangeWhenPolled)
{
    setVideoMode(0x13);
    setPictureHook(collectPicture, nullptr);
    struct Step {
        bool retrace;
        uint64_t dot;
    };
    const Step steps[] = {
        {false, 0},
        {true, retraceStart},
        {false, retraceEnd},
        {true, dotsPerFrame + retraceStart},
        {false, dotsPerFrame + retraceEnd},
        {true, 2 * dotsPerFrame + retraceStart},
    };
    for (const Step& s : steps) {
        // One read for each step. The first finds the clock at 0; each later one directly follows
        // another status read, so it counts as polling and jumps to the next edge. Looking at
        // dotClock in between is not an access to the adapter.
        EXPECT_EQ((readPort(inputStatus1) & 0x08) != 0, s.retrace) << "at " << s.dot;
        EXPECT_EQ(emulatedVga().dotClock, s.dot);
    }
    ASSERT_EQ(pictures.size(), 3u);
    for (size_t k = 0; k < pictures.size(); ++k) {
        EXPECT_EQ(pictures[k].retraceDot, retraceStart + k * dotsPerFrame);
    }
}

TEST_F(Adapter, AnyOtherAccessEndsAPoll)
{
    setVideoMode(0x13);
    // The port write and the memory store each come between two status reads, so the first three
    // reads all stay at dot 0. The fourth follows the third directly and is the first to move the
    // clock.
    EXPECT_EQ(readPort(inputStatus1) & 0x08, 0);
    writePort(sequencerIndex, 2);
    EXPECT_EQ(readPort(inputStatus1) & 0x08, 0);
    storeVideoByte(0, 0);
    EXPECT_EQ(readPort(inputStatus1) & 0x08, 0);
    EXPECT_EQ(emulatedVga().dotClock, 0u);
    EXPECT_NE(readPort(inputStatus1) & 0x08, 0);
    EXPECT_EQ(emulatedVga().dotClock, retraceStart);
}

// ---------------------------------------------------------------------------
// Port writes

struct RegisterState {
    // The members that share a name with a port hold the index last written to that port, not the
    // port number.
    uint8_t sequencerIndex;
    std::array<uint8_t, Sequencer::registerCount> sequencer;
    uint8_t crtcIndex;
    std::array<uint8_t, CrtController::registerCount> crtc;
    uint8_t graphicsIndex;
    std::array<uint8_t, GraphicsController::registerCount> graphics;
    uint8_t dacWriteIndex;
    uint8_t dacComponent;
    std::array<uint8_t, 3> dacPending;
    uint8_t dacReadIndex;
    // Compares every member, so a field added here must also be filled in by registerState, or it
    // compares equal whatever the adapter holds.
    bool operator==(const RegisterState&) const = default;
};

// A copy and not a reference, because the test resets the adapter between the two states it
// compares.
RegisterState registerState()
{
    const EmulatedVga& vga = emulatedVga();
    RegisterState s{};
    s.sequencerIndex = vga.sequencer.index;
    std::memcpy(s.sequencer.data(), vga.sequencer.registers, s.sequencer.size());
    s.crtcIndex = vga.crtc.index;
    std::memcpy(s.crtc.data(), vga.crtc.registers, s.crtc.size());
    s.graphicsIndex = vga.graphics.index;
    std::memcpy(s.graphics.data(), vga.graphics.registers, s.graphics.size());
    s.dacWriteIndex = vga.dac.writeIndex;
    s.dacComponent = vga.dac.writeComponent;
    std::memcpy(s.dacPending.data(), vga.dac.pendingWrite, 3);
    s.dacReadIndex = vga.dac.readIndex;
    return s;
}

TEST_F(Adapter, WordPortWriteEqualsTwoByteWrites)
{
    struct Case {
        uint16_t port;
        uint16_t value;
    };
    // The low byte goes to the port and the high byte to the next one: 0x0F02 selects sequencer
    // register 2 and gives it 0x0F. The last case does the same on the DAC, where 5 becomes the
    // write index and 0x2A waits as the first component.
    const Case cases[] = {
        {sequencerIndex, 0x0F02}, {sequencerIndex, 0x0502}, {sequencerIndex, 0x0604},
        {crtcIndex, 0x400C},      {crtcIndex, 0x000D},      {crtcIndex, 0x0014},
        {crtcIndex, 0xE317},      {graphicsIndex, 0x0304},  {dacWriteIndex, 0x2A05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("word " + std::to_string(c.value) + " to port " + std::to_string(c.port));
        resetProgramState();
        enterUnchainedMode();
        writePortWord(c.port, c.value);
        const RegisterState word = registerState();

        // Both ways of writing must start from the same state, or a difference could come from the
        // first write and not from the second.
        resetProgramState();
        enterUnchainedMode();
        writePort(c.port, static_cast<uint8_t>(c.value));
        writePort(static_cast<uint16_t>(c.port + 1), static_cast<uint8_t>(c.value >> 8));
        EXPECT_EQ(registerState(), word);
    }
}

// However the Map Mask is written, as one word or as index and data bytes,
// it picks the planes that stores reach.
TEST_F(Adapter, MapMaskWrittenEitherWaySelectsThePlanesForStores)
{
    struct Case {
        const char* how;
        void (*writeMask)();
    };
    const Case cases[] = {
        {"one word", [] { writePortWord(sequencerIndex, 0x0A02); }},
        {"index and data bytes", [] { setRegister(sequencerIndex, 2, 0x0A); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        resetProgramState();
        enterUnchainedMode();
        seedPlanes(0x0010, {1, 2, 3, 4});
        // Has to follow the seeding, which changes the Map Mask itself. 0x0A has bits 1 and 3 set,
        // so the store replaces 2 and 4 and leaves 1 and 3.
        c.writeMask();
        storeVideoByte(0x0010, 0x77);
        EXPECT_EQ(planesAt(0x0010), (std::array<uint8_t, 4>{1, 0x77, 3, 0x77}));
    }
}

// ---------------------------------------------------------------------------
// The operation log

bool sameOperation(const VgaOperation& a, const VgaOperation& b)
{
    // The Map Mask is left out on purpose: expectOperations compares it separately, for stores and
    // fills alone.
    return a.kind == b.kind && a.address == b.address && a.value == b.value && a.count == b.count;
}

// The log holds `expected`, entry for entry; a store or a fill also names
// the Map Mask it was made under.
template <size_t N>
void expectOperations(const std::vector<VgaOperation>& entries, uint32_t length,
                      const VgaOperation (&expected)[N])
{
    using K = VgaOperationKind;
    // Leaves this helper when the lengths differ, so the loop cannot run past `expected`. The
    // calling test goes on after it.
    ASSERT_EQ(length, N);
    for (uint32_t i = 0; i < length; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_TRUE(sameOperation(entries[i], expected[i]))
            << "kind " << int(entries[i].kind) << " address " << entries[i].address << " value "
            << entries[i].value << " count " << entries[i].count;
        if (expected[i].kind == K::storeByte || expected[i].kind == K::storeWord ||
            expected[i].kind == K::fillWords) {
            EXPECT_EQ(entries[i].mapMask, expected[i].mapMask);
        }
    }
}

TEST_F(Adapter, OperationLogRecordsEveryOperationInOrder)
{
    std::vector<VgaOperation> entries(32);
    startOperationLog(entries.data(), static_cast<uint32_t>(entries.size()));
    setVideoMode(0x13);
    writePort(sequencerIndex, 0x04);
    const uint8_t memoryMode = readPort(0x3C5);
    // 6 has bit 3 clear and bit 2 set, which is unchained addressing, so the stores that follow go
    // to the planes of the Map Mask.
    writePort(0x3C5, 0x06);
    writePortWord(sequencerIndex, 0x0502);
    storeVideoByte(0x1234, 0xAB);
    storeVideoWord(0x2000, 0xBEEF);
    writePortWord(sequencerIndex, 0x0F02);
    fillVideoWords(0x0100, 0x1111, 3);
    writePort(graphicsIndex, 4);
    writePort(0x3CF, 2);
    // Read map 2 is selected, and the store to 0x1234 was made under mask 5, planes 0 and 2, so
    // the load finds 0xAB in plane 2.
    const uint8_t loaded = loadVideoByte(0x1234);
    const uint8_t status = readPort(inputStatus1);
    const uint32_t length = stopOperationLog();
    EXPECT_FALSE(operationLogOverflowed());
    EXPECT_EQ(loaded, 0xAB);

    using K = VgaOperationKind;
    // The columns are kind, Map Mask, address, value and count; for a port the address is its
    // number. The two values that were read are taken from the run itself, since this checks the
    // log and not the registers. The mask of the load entry is not compared.
    const VgaOperation expected[] = {
        {K::setMode, 0, 0, 0x13, 0},
        {K::writePort, 0, sequencerIndex, 0x04, 0},
        {K::readPort, 0, 0x3C5, memoryMode, 0},
        {K::writePort, 0, 0x3C5, 0x06, 0},
        {K::writePortWord, 0, sequencerIndex, 0x0502, 0},
        {K::storeByte, 0x05, 0x1234, 0xAB, 0},
        {K::storeWord, 0x05, 0x2000, 0xBEEF, 0},
        {K::writePortWord, 0, sequencerIndex, 0x0F02, 0},
        {K::fillWords, 0x0F, 0x0100, 0x1111, 3},
        {K::writePort, 0, graphicsIndex, 4, 0},
        {K::writePort, 0, 0x3CF, 2, 0},
        {K::loadByte, 0x0F, 0x1234, 0xAB, 0},
        {K::readPort, 0, inputStatus1, status, 0},
    };
    expectOperations(entries, length, expected);
}

// The adapter sits on a 16-bit bus: a double word arrives as two word
// writes, the low word first, and is logged as them, so that a log of double
// words compares with one of words, store for store.
TEST_F(Adapter, DoubleWordRunsArriveAsTheirWordWritesLowWordFirst)
{
    enterUnchainedMode();
    setMapMask(0x0F);
    fillVideoWords(0, 0, 0x8000);
    setMapMask(0x09);
    std::vector<VgaOperation> entries(8);
    // Started after the clearing fill and the mask writes, so the log holds the two double-word
    // runs and nothing else.
    startOperationLog(entries.data(), static_cast<uint32_t>(entries.size()));
    fillVideoDwords(0x0100, 0x55555555, 3);
    fillVideoDwords(0xFFFC, 0x44332211, 2);
    const uint32_t length = stopOperationLog();

    using K = VgaOperationKind;
    // Three double words with equal halves are logged as one fill of 6 words. Where the halves
    // differ, each becomes a word store of its own, and the second double word at 0xFFFC + 4 wraps
    // to 0x0000.
    const VgaOperation expected[] = {
        {K::fillWords, 0x09, 0x0100, 0x5555, 6}, {K::storeWord, 0x09, 0xFFFC, 0x2211, 0},
        {K::storeWord, 0x09, 0xFFFE, 0x4433, 0}, {K::storeWord, 0x09, 0x0000, 0x2211, 0},
        {K::storeWord, 0x09, 0x0002, 0x4433, 0},
    };
    expectOperations(entries, length, expected);
    for (uint32_t a = 0; a < 0x10000; ++a) {
        const auto offset = static_cast<uint16_t>(a);
        uint8_t want = 0;
        // Three double words are 12 bytes, hence the end at 0x010C. The other run covers the last
        // four and the first four bytes of the window.
        if (offset >= 0x0100 && offset < 0x010C) {
            want = 0x55;
        } else if (offset >= 0xFFFC || offset < 0x0004) {
            // The bytes of 0x44332211 from the lowest up, picked by the offset's low two bits:
            // 0xFFFE gives 0x11 * 3 = 0x33.
            want = static_cast<uint8_t>(0x11 * ((offset & 3) + 1));
        }
        const std::array<uint8_t, 4> got = planesAt(offset);
        ASSERT_EQ(got, (std::array<uint8_t, 4>{want, 0, 0, want})) << "offset " << offset;
    }
}

TEST_F(Adapter, OperationLogKeepsWhatFitsAndFlagsTheRest)
{
    enterUnchainedMode();
    std::vector<VgaOperation> entries(3);
    startOperationLog(entries.data(), 3);
    for (uint16_t i = 0; i < 5; ++i) {
        storeVideoByte(i, static_cast<uint8_t>(i + 1));
    }
    // The flag can be read while the log still runs. The length returned on stopping counts the
    // entries kept, 3, and not the 5 stores made.
    EXPECT_TRUE(operationLogOverflowed());
    EXPECT_EQ(stopOperationLog(), 3u);
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].kind, VgaOperationKind::storeByte);
        EXPECT_EQ(entries[i].address, i);
        EXPECT_EQ(entries[i].value, i + 1);
    }
    // Every store still reached the memory.
    setRegister(graphicsIndex, 4, 0);
    // The mode set left the Map Mask at 0x0F, so plane 0, selected for reading, received all five
    // bytes, including the two that found no room in the log.
    for (uint16_t i = 0; i < 5; ++i) {
        EXPECT_EQ(loadVideoByte(i), i + 1);
    }

    // Stopped, it records nothing; started again, the flag is clear.
    storeVideoByte(9, 9);
    EXPECT_EQ(entries[0].address, 0);
    // Starting again reuses the buffer from entry 0, so the store to 7 replaces the old first
    // entry and the length counts from 0 again.
    startOperationLog(entries.data(), 3);
    EXPECT_FALSE(operationLogOverflowed());
    storeVideoByte(7, 7);
    EXPECT_EQ(stopOperationLog(), 1u);
    EXPECT_EQ(entries[0].address, 7);
    EXPECT_FALSE(operationLogOverflowed());
}

} // namespace
