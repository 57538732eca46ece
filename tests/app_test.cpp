#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/animator.h"
#include "app/run_demo.h"
#include "geometry/dodecahedron.h"
#include "host/console.h"
#include "host/emulated_vga.h"
#include "render/render_frame.h"
#include "test_support.h"
#include "vga/background.h"
#include "vga/page.h"
#include "vga/palette.h"
#include "vga/planar_mode.h"

namespace {

constexpr uint16_t pageBytes = 0x4000;
constexpr char banner[] = "3D transformations - by Vorbelkind\n";

// ---------------------------------------------------------------------------
// The Animator and its per-frame rules

// Whether a field's arithmetic needs a sign. Positions and the radius are
// compared unsigned, so that a position wrapped below 0 counts as far off
// the right edge; an angle is tested for being negative after its step;
// velocities and spins step both ways. The ramp only ever holds 0 to 3.
enum class Sign { none, needed, either };

struct AnimatorField {
    const char* name;
    FieldShape shape;
    int32_t (*value)(const Animator&);
    Sign sign;
    int32_t start;
};

template <auto field> int32_t animatorValue(const Animator& a)
{
    return a.*field;
}

// Each field with its sign and its value at the start: centred on the
// 320x200 screen, at rest, radius 80, turning 2, 1 and 2 degrees a frame
// about X, Y and Z, in the blue ramp.
const AnimatorField animatorFields[] = {
    {"posX", fieldShape(&Animator::posX), animatorValue<&Animator::posX>, Sign::none, 160},
    {"posY", fieldShape(&Animator::posY), animatorValue<&Animator::posY>, Sign::none, 100},
    {"angleX", fieldShape(&Animator::angleX), animatorValue<&Animator::angleX>, Sign::needed, 0},
    {"angleY", fieldShape(&Animator::angleY), animatorValue<&Animator::angleY>, Sign::needed, 0},
    {"angleZ", fieldShape(&Animator::angleZ), animatorValue<&Animator::angleZ>, Sign::needed, 0},
    {"radius", fieldShape(&Animator::radius), animatorValue<&Animator::radius>, Sign::none, 80},
    {"ramp", fieldShape(&Animator::ramp), animatorValue<&Animator::ramp>, Sign::either, rampBlue},
    {"velocityX", fieldShape(&Animator::velocityX), animatorValue<&Animator::velocityX>, Sign::needed, 0},
    {"velocityY", fieldShape(&Animator::velocityY), animatorValue<&Animator::velocityY>, Sign::needed, 0},
    {"spinX", fieldShape(&Animator::spinX), animatorValue<&Animator::spinX>, Sign::needed, 2},
    {"spinY", fieldShape(&Animator::spinY), animatorValue<&Animator::spinY>, Sign::needed, 1},
    {"spinZ", fieldShape(&Animator::spinZ), animatorValue<&Animator::spinZ>, Sign::needed, 2},
};

// Every step, bounce and wrap of the loop is 16-bit arithmetic that wraps,
// as the DOS program's is.
TEST(Animator, EachFieldIsSixteenBitsWithTheSignItsArithmeticNeeds)
{
    for (const AnimatorField& field : animatorFields) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(field.shape.bits, 16);
        if (field.sign != Sign::either) {
            EXPECT_EQ(field.shape.isSigned, field.sign == Sign::needed);
        }
    }
}

TEST(Animator, StartsCentredAtRestTurningTwoOneTwoInBlue)
{
    const Animator a = makeAnimator();
    for (const AnimatorField& field : animatorFields) {
        EXPECT_EQ(field.value(a), field.start) << field.name;
    }
}

TEST(WrapAngle, ListedCases)
{
    struct Case {
        int16_t in;
        int16_t out;
    };
    const Case cases[] = {
        {0, 0},   {1, 1},   {358, 358}, {359, 359}, {360, 0},  {361, 0},
        {362, 0}, {719, 0}, {-1, 359},  {-2, 358},  {-359, 1}, {-360, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapAngle(c.in), c.out) << "angle " << c.in;
    }
}

// Any angle 0 to 359 after any step of -360 to 360: the result lies in 0 to
// 359 and is the same angle, a whole number of turns away, except that
// anything past 359 is reset to 0, never reduced.
TEST(WrapAngle, EveryAngleAfterEveryStepLandsInRange)
{
    for (int angle = -360; angle <= 719; ++angle) {
        const int wrapped = wrapAngle(static_cast<int16_t>(angle));
        ASSERT_GE(wrapped, 0) << "angle " << angle;
        ASSERT_LE(wrapped, 359) << "angle " << angle;
        if (angle <= 359) {
            ASSERT_EQ((wrapped - angle) % 360, 0) << "angle " << angle << " gives " << wrapped;
        } else {
            ASSERT_EQ(wrapped, 0) << "angle " << angle;
        }
    }
}

TEST(BounceVelocity, HorizontalLimitsForRadius80)
{
    struct Case {
        uint16_t position;
        bool negates;
    };
    // Limits 320 - 80 - 40 = 200 and 80 + 40 = 120, both strict. A position
    // wrapped below 0 (0xFFFF, 0xFFFE) is a large unsigned one.
    const Case cases[] = {
        {120, false},   {121, false},   {160, false},   {199, false},   {200, false},
        {201, true},    {119, true},    {0, true},      {319, true},    {320, true},
        {0xFFFF, true}, {0xFFFE, true}, {0x8000, true}, {0x7FFF, true},
    };
    for (const Case& c : cases) {
        for (const int16_t v : {int16_t{3}, int16_t{-7}, int16_t{1}}) {
            EXPECT_EQ(bounceVelocity(c.position, 320, 80, v), c.negates ? -v : v)
                << "posX " << c.position << " velocity " << v;
        }
    }
}

TEST(BounceVelocity, RadiusIsHalvedByTruncation)
{
    // radius 81: h = 40, limits 320 - 121 = 199 and 121.
    EXPECT_EQ(bounceVelocity(199, 320, 81, 5), 5);
    EXPECT_EQ(bounceVelocity(200, 320, 81, 5), -5);
    EXPECT_EQ(bounceVelocity(121, 320, 81, 5), 5);
    EXPECT_EQ(bounceVelocity(120, 320, 81, 5), -5);
}

// For a height of 200 the limits are 80 and 120: every position fails one
// of the two tests.
TEST(BounceVelocity, VerticalTestNegatesAtEveryPosition)
{
    for (uint32_t p = 0; p <= 0xFFFF; ++p) {
        ASSERT_EQ(bounceVelocity(static_cast<uint16_t>(p), 200, 80, 4), -4) << "posY " << p;
    }
}

TEST(BounceVelocity, NegationWrapsInSixteenBits)
{
    EXPECT_EQ(bounceVelocity(0, 320, 80, INT16_MIN), INT16_MIN);
    EXPECT_EQ(bounceVelocity(0, 320, 80, INT16_MAX), -INT16_MAX);
    EXPECT_EQ(bounceVelocity(0, 320, 80, 0), 0);
}

// The edge tests see the position after this frame's step, and the wrap
// sees the angles after theirs.
TEST(AdvanceAnimator, StepsThenBouncesThenWraps)
{
    struct Case {
        uint16_t posX;
        int16_t velocityX;
        uint16_t wantPosX;
        int16_t wantVelocityX;
    };
    const Case cases[] = {
        {199, 2, 201, -2},  // steps over the upper limit
        {201, -1, 200, -1}, // steps back onto it
        {121, -2, 119, 2},  // steps below the lower limit
        {119, 1, 120, 1},   // steps back onto it
        {1, -3, 0xFFFE, 3}, // wraps below 0
        {160, 0, 160, 0},
    };
    for (const Case& c : cases) {
        Animator a = makeAnimator();
        a.posX = c.posX;
        a.velocityX = c.velocityX;
        advanceAnimator(a);
        EXPECT_EQ(a.posX, c.wantPosX) << "from " << c.posX << " by " << c.velocityX;
        EXPECT_EQ(a.velocityX, c.wantVelocityX) << "from " << c.posX << " by " << c.velocityX;
    }
}

TEST(AdvanceAnimator, VerticalVelocityFlipsEveryFrame)
{
    Animator a = makeAnimator();
    a.velocityY = 1;
    const uint16_t expectedPosY[] = {101, 100, 101, 100};
    const int16_t expectedVelocityY[] = {-1, 1, -1, 1};
    for (int frame = 0; frame < 4; ++frame) {
        advanceAnimator(a);
        EXPECT_EQ(a.posY, expectedPosY[frame]) << "frame " << frame;
        EXPECT_EQ(a.velocityY, expectedVelocityY[frame]) << "frame " << frame;
    }
}

TEST(AdvanceAnimator, AnglesWrapAfterTheirSpin)
{
    struct Case {
        int16_t angle;
        int16_t spin;
        int16_t want;
    };
    const Case cases[] = {
        {358, 2, 0},  {359, 2, 0},  {359, 1, 0}, {357, 2, 359}, {0, -1, 359},
        {0, -2, 358}, {1, -2, 359}, {0, 360, 0}, {0, -360, 0},
    };
    for (const Case& c : cases) {
        Animator a = makeAnimator();
        a.angleX = a.angleY = a.angleZ = c.angle;
        a.spinX = a.spinY = a.spinZ = c.spin;
        advanceAnimator(a);
        EXPECT_EQ(a.angleX, c.want) << c.angle << " + " << c.spin;
        EXPECT_EQ(a.angleY, c.want) << c.angle << " + " << c.spin;
        EXPECT_EQ(a.angleZ, c.want) << c.angle << " + " << c.spin;
    }
}

// From the initial values: in frame n the angles are 2n, n, 2n mod 360 and
// the centre never moves.
TEST(AdvanceAnimator, InitialMotionRepeatsEvery360Frames)
{
    Animator a = makeAnimator();
    for (int n = 0; n <= 720; ++n) {
        ASSERT_EQ(a.angleX, (2 * n) % 360) << "frame " << n;
        ASSERT_EQ(a.angleY, n % 360) << "frame " << n;
        ASSERT_EQ(a.angleZ, (2 * n) % 360) << "frame " << n;
        ASSERT_EQ(a.posX, 160);
        ASSERT_EQ(a.posY, 100);
        ASSERT_EQ(a.velocityX, 0);
        ASSERT_EQ(a.velocityY, 0);
        advanceAnimator(a);
    }
}

// ---------------------------------------------------------------------------
// The banner

TEST(PrintBanner, WritesTheLineAndReturnsItsLength)
{
    testing::internal::CaptureStdout();
    const int16_t result = printBanner();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 35);
    EXPECT_EQ(out, banner);
}

// A buffered write succeeds even when the output is full; the failure shows
// only when the line is flushed, and must still come out as -1.
TEST(PrintBanner, FullOutputGivesMinusOne)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) {
        close(saved);
        GTEST_SKIP() << "no /dev/full";
    }
    ASSERT_GE(dup2(full, STDOUT_FILENO), 0);
    close(full);
    const int16_t result = printBanner();
    // Drop whatever the failed flush left behind before the old output is back.
    std::fflush(stdout);
    std::clearerr(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(result, -1);
}

// ---------------------------------------------------------------------------
// The driver, run on the emulated adapter

// What the adapter held at the end of one pass, when the key was tested.
struct PassRecord {
    uint32_t logEnd;
    uint16_t shownStart;
    std::vector<uint8_t> shown; // the picture in force
    std::vector<uint8_t> drawn; // the page drawn in this pass, plane by plane
};

struct DriverRun {
    uint32_t keyAfterPass = 0;       // the key arrives at the end of this pass (from 1)
    std::vector<uint32_t> keepPages; // passes whose drawn page is kept
    uint32_t keyTests = 0;
    std::vector<PassRecord> passes;
    std::vector<VgaPicture> pictures;
    std::vector<uint8_t> modes;
};

std::vector<uint8_t> readPage(uint16_t page)
{
    std::vector<uint8_t> bytes(4u * pageBytes);
    for (int plane = 0; plane < 4; ++plane) {
        for (uint32_t i = 0; i < pageBytes; ++i) {
            bytes[plane * pageBytes + i] = readPlaneByte(plane, static_cast<uint16_t>(page + i));
        }
    }
    return bytes;
}

// The page's displayed part as a picture: palette indices row after row.
std::vector<uint8_t> pagePicture(const std::vector<uint8_t>& planes)
{
    std::vector<uint8_t> pixels(picturePixels);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            pixels[y * 320 + x] = planes[(x & 3) * pageBytes + y * 80 + (x >> 2)];
        }
    }
    return pixels;
}

bool keyHook(void* context)
{
    DriverRun& run = *static_cast<DriverRun*>(context);
    const uint32_t pass = run.keyTests++;
    const EmulatedVga& vga = emulatedVga();
    PassRecord record;
    record.logEnd = vga.logLength;
    record.shownStart = vga.picture.startAddress;
    record.shown.assign(vga.picture.pixels, vga.picture.pixels + picturePixels);
    if (std::find(run.keepPages.begin(), run.keepPages.end(), pass) != run.keepPages.end()) {
        record.drawn = readPage((pass & 1) ? secondPage : firstPage);
    }
    run.passes.push_back(std::move(record));
    return run.keyTests >= run.keyAfterPass;
}

void pictureHook(const VgaPicture& picture, void* context)
{
    static_cast<DriverRun*>(context)->pictures.push_back(picture);
}

void modeHook(uint8_t mode, void* context)
{
    static_cast<DriverRun*>(context)->modes.push_back(mode);
}

class Driver : public testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
    void TearDown() override { resetProgramState(); }

    // Run the demo until the key arrives at the end of pass `passes`; the
    // banner is kept from the test's output.
    int16_t runWithKeyAfter(uint32_t passes, std::vector<uint32_t> keepPages = {})
    {
        run_.keyAfterPass = passes;
        run_.keepPages = std::move(keepPages);
        setKeyWaitingHook(keyHook, &run_);
        setPictureHook(pictureHook, &run_);
        setModeHook(modeHook, &run_);
        testing::internal::CaptureStdout();
        const int16_t result = runDemo();
        stdout_ = testing::internal::GetCapturedStdout();
        setPictureHook(nullptr, nullptr);
        setModeHook(nullptr, nullptr);
        return result;
    }

    DriverRun run_;
    std::string stdout_;
};

// The page that a fresh program draws in a pass whose renderer is given
// these angles.
std::vector<uint8_t> referencePage(uint16_t page, int16_t ax, int16_t ay, int16_t az)
{
    resetProgramState();
    enterPlanarMode();
    loadPalette();
    drawPage = page;
    paintBackground(page, 128);
    Dodecahedron solid(80);
    renderFrame(solid, ax, ay, az, 160, 100, 0);
    std::vector<uint8_t> bytes = readPage(page);
    resetProgramState();
    return bytes;
}

TEST_F(Driver, PagesAlternateBetweenShownAndDrawn)
{
    constexpr uint32_t passCount = 6;
    OperationRecorder recorder;
    EXPECT_EQ(runWithKeyAfter(passCount), 35);
    const std::vector<VgaOperation>& log = recorder.stop();
    ASSERT_EQ(run_.passes.size(), passCount);

    // Set-up: the mode set comes first, and nothing is shown before the loop.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().kind, VgaOperationKind::setMode);
    EXPECT_EQ(log.front().value, 0x13);

    // The first pass begins at the first write of the start address; the
    // set-up before it stores nothing but the clear.
    uint32_t passStart = 0;
    while (passStart < log.size() &&
           !(log[passStart].kind == VgaOperationKind::writePortWord && log[passStart].address == 0x3D4)) {
        ++passStart;
    }
    ASSERT_LT(passStart, run_.passes[0].logEnd);
    for (uint32_t k = 1; k < passStart; ++k) {
        EXPECT_NE(log[k].kind, VgaOperationKind::setMode) << "operation " << k;
        if (log[k].kind == VgaOperationKind::fillWords || log[k].kind == VgaOperationKind::storeByte ||
            log[k].kind == VgaOperationKind::storeWord) {
            EXPECT_EQ(log[k].value, 0) << "operation " << k;
        }
    }

    for (uint32_t n = 0; n < passCount; ++n) {
        SCOPED_TRACE("pass " + std::to_string(n));
        const uint16_t drawn = (n % 2 == 0) ? firstPage : secondPage;
        const uint16_t shown = drawn ^ secondPage;
        const uint32_t passEnd = run_.passes[n].logEnd;
        ASSERT_LE(passStart + 2, passEnd);

        // showPage of the other page opens the pass.
        EXPECT_EQ(log[passStart].kind, VgaOperationKind::writePortWord);
        EXPECT_EQ(log[passStart].address, 0x3D4);
        EXPECT_EQ(log[passStart].value, shown | 0x0C);
        EXPECT_EQ(log[passStart + 1].kind, VgaOperationKind::writePortWord);
        EXPECT_EQ(log[passStart + 1].address, 0x3D4);
        EXPECT_EQ(log[passStart + 1].value, 0x000D);

        // Every store of the pass lands in the page being drawn, and the
        // whole displayed part of it is painted.
        const std::vector<VgaOperation> slice(log.begin() + passStart, log.begin() + passEnd);
        const std::vector<ByteStore> stores = byteStores(slice);
        std::vector<bool> painted(16000, false);
        for (const ByteStore& s : stores) {
            ASSERT_GE(s.offset, drawn) << "store at " << s.offset;
            ASSERT_LT(s.offset, drawn + 16000) << "store at " << s.offset;
            if (s.mapMask == 0x0F) {
                painted[s.offset - drawn] = true;
            }
        }
        EXPECT_EQ(std::count(painted.begin(), painted.end(), false), 0);

        // The picture in force after the pass's retrace is the other page.
        EXPECT_EQ(run_.passes[n].shownStart, shown);
        passStart = passEnd;
    }

    // Exit: text mode, and nothing else reaches the adapter.
    ASSERT_EQ(passStart + 1, log.size());
    EXPECT_EQ(log.back().kind, VgaOperationKind::setMode);
    EXPECT_EQ(log.back().value, 0x03);
    EXPECT_EQ(run_.modes, (std::vector<uint8_t>{0x13, 0x03}));
    EXPECT_EQ(stdout_, banner);
}

// One retrace a pass: the picture shown in pass n + 1 is the page drawn in
// pass n, and the first one is black.
TEST_F(Driver, EachPassShowsThePageDrawnInThePassBefore)
{
    constexpr uint32_t passCount = 5;
    std::vector<uint32_t> keep;
    for (uint32_t n = 0; n < passCount; ++n) {
        keep.push_back(n);
    }
    EXPECT_EQ(runWithKeyAfter(passCount, keep), 35);
    ASSERT_EQ(run_.passes.size(), passCount);
    ASSERT_EQ(run_.pictures.size(), passCount);

    const std::vector<uint8_t> black(picturePixels, 0);
    EXPECT_TRUE(run_.passes[0].shown == black);
    for (uint32_t n = 0; n < passCount; ++n) {
        SCOPED_TRACE("pass " + std::to_string(n));
        const VgaPicture& picture = run_.pictures[n];
        EXPECT_TRUE(std::equal(picture.pixels, picture.pixels + picturePixels, run_.passes[n].shown.begin()));
        EXPECT_EQ(picture.startAddress, (n % 2 == 0) ? secondPage : firstPage);
        if (n > 0) {
            EXPECT_TRUE(run_.passes[n].shown == pagePicture(run_.passes[n - 1].drawn));
            EXPECT_FALSE(run_.passes[n].shown == run_.passes[n - 1].shown);
        }
    }
}

// The renderer of pass n is given 2n, n and 2n degrees, mod 360: the page
// drawn in pass 360 is that of pass 0.
TEST_F(Driver, AnglesAdvanceTwoOneTwoAndWrapAt360)
{
    const std::vector<uint32_t> checked = {0, 1, 2, 3, 90, 179, 180, 181, 359, 360, 361};
    EXPECT_EQ(runWithKeyAfter(362, checked), 35);
    ASSERT_EQ(run_.passes.size(), 362u);
    ASSERT_EQ(run_.pictures.size(), 362u);

    std::map<uint32_t, std::vector<uint8_t>> drawn;
    for (const uint32_t n : checked) {
        drawn[n] = run_.passes[n].drawn;
    }
    EXPECT_TRUE(run_.passes[361].shown == run_.passes[1].shown);
    EXPECT_TRUE(drawn[360] == drawn[0]);
    EXPECT_TRUE(drawn[361] == drawn[1]);
    EXPECT_FALSE(drawn[1] == drawn[0]);

    for (const uint32_t n : checked) {
        SCOPED_TRACE("pass " + std::to_string(n));
        const uint16_t page = (n % 2 == 0) ? firstPage : secondPage;
        const auto ax = static_cast<int16_t>(2 * n % 360);
        const auto ay = static_cast<int16_t>(n % 360);
        EXPECT_TRUE(drawn[n] == referencePage(page, ax, ay, ax))
            << "angles (" << ax << ", " << ay << ", " << ax << ")";
    }
}

TEST_F(Driver, KeyWaitingAtTheStartRunsExactlyOnePass)
{
    OperationRecorder recorder;
    EXPECT_EQ(runWithKeyAfter(1, {0}), 35);
    const std::vector<VgaOperation>& log = recorder.stop();
    EXPECT_EQ(run_.keyTests, 1u);
    ASSERT_EQ(run_.pictures.size(), 1u);

    // The black page at 0x4000 was shown...
    const VgaPicture& picture = run_.pictures[0];
    EXPECT_EQ(picture.startAddress, secondPage);
    EXPECT_TRUE(
        std::all_of(picture.pixels, picture.pixels + picturePixels, [](uint8_t p) { return p == 0; }));
    int startWrites = 0;
    for (const VgaOperation& op : log) {
        if (op.kind == VgaOperationKind::writePortWord && op.address == 0x3D4 && (op.value & 0xFF) == 0x0C) {
            EXPECT_EQ(op.value, 0x400C);
            ++startWrites;
        }
    }
    EXPECT_EQ(startWrites, 1);

    // ...while the page at 0x0000 was drawn, and never shown. Text mode
    // leaves the planes as they were.
    bool page0Painted = true;
    bool page1Black = true;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            page0Painted = page0Painted && pagePixel(firstPage, x, y) != 0;
            page1Black = page1Black && pagePixel(secondPage, x, y) == 0;
        }
    }
    EXPECT_TRUE(page0Painted);
    EXPECT_TRUE(page1Black);
    // The key was tested at the end of the pass: the page was drawn by
    // then, and only the return to text mode came after.
    ASSERT_EQ(run_.passes.size(), 1u);
    EXPECT_TRUE(run_.passes[0].drawn == readPage(firstPage));
    EXPECT_EQ(run_.passes[0].logEnd + 1, log.size());
    EXPECT_EQ(log.back().kind, VgaOperationKind::setMode);
    EXPECT_EQ(log.back().value, 0x03);
    EXPECT_EQ(stdout_, banner);
}

} // namespace
