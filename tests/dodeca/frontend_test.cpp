// The arithmetic of the front ends: where the picture goes in a window and
// how it is scaled there, the DAC's colours, and the picture in the
// terminal: what it draws with, its colours, its cells.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "dodeca/terminal/ending_key.h"
#include "dodeca/terminal/half_block.h"
#include "dodeca/terminal/kitty_picture.h"
#include "dodeca/terminal/picture_outputs.h"
#include "dodeca/terminal/picture_pacing.h"
#include "dodeca/terminal/pixel_layout.h"
#include "dodeca/terminal/sixel_picture.h"
#include "dodeca/terminal/terminal_mode.h"
#include "dodeca/terminal/terminal_palette.h"
#include "dodeca/terminal/terminal_replies.h"
#include "dodeca/window/sharp_scaler.h"
#include "dodeca/window/ten_bit_colour.h"
#include "dodeca/window/view_layout.h"
#include "host/dac_colour.h"

namespace {

// One DAC component as it may be stored, and the 8-bit channel value it must become.
struct WidenCase {
    uint8_t value;
    uint8_t widened;
};

TEST(DacColour, WidensSixBitsSoThatTheEndsStayTheEnds)
{
    // The expected values repeat the top two of the six bits below them, (v << 2) | (v >> 4): 16
    // gives 64 + 1 = 65, 50 gives 200 + 3 = 203, and 63 gives 252 + 3 = 255. A plain shift would
    // leave full brightness at 252.
    const WidenCase cases[] = {{0, 0},
                               {1, 4},
                               {15, 60},
                               {16, 65},
                               {32, 130},
                               {50, 203},
                               {62, 251},
                               {63, 255},
                               // Only the six bits the DAC holds count.
                               {64, 0},
                               {0xFF, 255}};
    for (const WidenCase& c : cases) {
        // The braces turn the byte into an int, since a uint8_t would be streamed into the failure
        // message as a character.
        EXPECT_EQ(widenDacComponent(c.value), c.widened) << int{c.value};
    }
}

TEST(DacColour, PacksAnEntryAsRedGreenBlue)
{
    // Three different channel values, so that swapped channels show: 63 widens to FF in bits 16 to
    // 23, 0 stays 00, and 32 widens to 82 in the lowest byte.
    const uint8_t entry[3] = {63, 0, 32};
    EXPECT_EQ(dacEntryColour(entry), 0xFF0082u);
}

struct TenBitWidenCase {
    uint8_t value;
    uint32_t widened;
};

TEST(DacColour, WidensSixBitsToTenSoThatTheEndsStayTheEnds)
{
    const TenBitWidenCase cases[] = {{0, 0},
                                     {1, 16},
                                     {15, 243},
                                     {16, 260},
                                     {32, 520},
                                     {50, 812},
                                     {62, 1007},
                                     {63, 1023},
                                     // Only the six bits the DAC holds count.
                                     {64, 0},
                                     {0xFF, 1023}};
    for (const TenBitWidenCase& c : cases) {
        EXPECT_EQ(widenDacComponentToTenBits(c.value), c.widened) << int{c.value};
    }
    // The same rounding as for 8 bits: its top 8 bits are those.
    for (uint8_t v = 0; v < 64; ++v) {
        EXPECT_EQ(widenDacComponentToTenBits(v) >> 2, widenDacComponent(v)) << int{v};
    }
}

TEST(DacColour, PacksAnEntryAsTenBitChannelsWhereTheMasksPutThem)
{
    const uint8_t entry[3] = {63, 0, 32};
    const uint8_t redHigh[3] = {20, 10, 0};
    const uint8_t redLow[3] = {0, 10, 20};
    EXPECT_EQ(packTenBitColour(entry, redHigh), 0x3FF00208u);
    EXPECT_EQ(packTenBitColour(entry, redLow), 0x208003FFu);
}

// A drawable size with the layout wanted for it, written as x, y, width, height, scaleX, scaleY.
// `smooth` is what needsSmoothStep must say of that layout.
struct LayoutCase {
    int32_t drawableWidth;
    int32_t drawableHeight;
    ViewLayout expected;
    bool smooth;
};

TEST(ViewLayout, FitsTheFourByThreeShapeAndChoosesWholeScalesCoveringIt)
{
    // The scales are the picture's size over 320 by 200, rounded up. 1920x1080 leaves 1080 * 4 / 3
    // = 1440 columns, so each side bar is (1920 - 1440) / 2 = 240 wide; 1440 / 320 = 4.5 becomes 5
    // and 1080 / 200 = 5.4 becomes 6. The smooth step is left out just where both whole scales hit
    // the size exactly, as 5 * 320 = 1600 and 6 * 200 = 1200 do.
    const LayoutCase cases[] = {
        {1280, 960, {0, 0, 1280, 960, 4, 5}, true},    // the default window
        {1600, 1200, {0, 0, 1600, 1200, 5, 6}, false}, // whole scales exactly
        {320, 240, {0, 0, 320, 240, 1, 2}, true},
        {1920, 1080, {240, 0, 1440, 1080, 5, 6}, true}, // bars left and right
        {1000, 1000, {0, 125, 1000, 750, 4, 4}, true},  // bars above and below
        {641, 480, {0, 0, 640, 480, 2, 3}, true},       // rounded, centred
        {1600, 1301, {0, 50, 1600, 1200, 5, 6}, false}, // the odd row of bar goes below
        {3, 2, {0, 0, 3, 2, 1, 1}, true},
        {0, 0, {0, 0, 1, 1, 1, 1}, true}, // a window shrunk to nothing
    };
    for (const LayoutCase& c : cases) {
        const ViewLayout got = layOutView(c.drawableWidth, c.drawableHeight);
        const ViewLayout& want = c.expected;
        SCOPED_TRACE(std::to_string(c.drawableWidth) + "x" + std::to_string(c.drawableHeight));
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.scaleX, want.scaleX);
        EXPECT_EQ(got.scaleY, want.scaleY);
        // Asked of the layout that came back, not of the wanted one, so the two functions are
        // tested as a chain.
        EXPECT_EQ(needsSmoothStep(got), c.smooth);
    }
}

// The area's origin need not be 0,0, and the expected x and y are in the same coordinates as the
// area, not relative to it.
struct PlacementCase {
    int32_t areaX;
    int32_t areaY;
    int32_t areaWidth;
    int32_t areaHeight;
    WindowPlacement expected;
};

TEST(WindowPlacement, DefaultSizeWhereItFitsElseTheLargestFourByThreeCentredInTheArea)
{
    // Where 1280x960 does not fit, the size is the largest 4k by 3k that does. An area of 1280x959
    // gives k = 319, so 1276x957, with half of the spare 4 and 2 pixels before it: 2,1. An area of
    // 320x200 gives k = 66, so 264x198 at 28,1. k stays at 1 or more, which is why the 3x2 area
    // gets a window larger than itself.
    const PlacementCase cases[] = {
        {0, 0, 1920, 1200, {320, 120, 1280, 960}}, // room to spare
        {0, 0, 1280, 960, {0, 0, 1280, 960}},      // just room
        {0, 0, 1280, 959, {2, 1, 1276, 957}},      // a row short
        {0, 0, 640, 480, {0, 0, 640, 480}},
        {0, 0, 320, 200, {28, 1, 264, 198}},
        {0, 0, 1024, 768, {0, 0, 1024, 768}},
        {0, 27, 1366, 741, {189, 27, 988, 741}},  // below a panel
        {1920, 0, 800, 600, {1920, 0, 800, 600}}, // a second screen
        {0, 0, 1600, 900, {200, 0, 1200, 900}},   // wide: room left and right
        {0, 0, 3, 2, {0, 0, 4, 3}},               // never nothing
    };
    for (const PlacementCase& c : cases) {
        const WindowPlacement got = placeWindow(c.areaX, c.areaY, c.areaWidth, c.areaHeight);
        const WindowPlacement& want = c.expected;
        SCOPED_TRACE(std::to_string(c.areaWidth) + "x" + std::to_string(c.areaHeight) + " at " +
                     std::to_string(c.areaX) + "," + std::to_string(c.areaY));
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        // The shape is exact here, with no rounding allowed, unlike the picture inside a drawable
        // of arbitrary size.
        EXPECT_EQ(got.width * 3, got.height * 4);
    }
}

// Taps for one axis. The number of expected taps is also the number of output pixels asked for.
struct TapsCase {
    const char* name;
    uint16_t source;
    uint16_t scale;
    std::vector<ScaleTap> expected;
};

TEST(ScaleTaps, NearestToTheWholeScaleThenOneLinearStep)
{
    // A tap is two source pixels and the second one's weight out of 256. In the 6 to 5 case output
    // 2 has its centre at 2.5 * 6 / 5 - 0.5 = 2.5, halfway between enlarged pixels 2 and 3, which
    // are source 0 and 1, hence 128. Output 1 lies at 1.3, between two copies of source 0, so
    // nothing blends. Going 2 to 4, output 1 lies at 1.5 / 2 - 0.5 = 0.25, hence 64.
    const TapsCase cases[] = {
        {"whole scale only",
         4,
         2,
         {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 2, 0}, {2, 2, 0}, {3, 3, 0}, {3, 3, 0}}},
        {"unscaled", 3, 1, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}},
        // 2 pixels tripled to 6, then down to 5: only the middle one blends.
        {"down from the whole scale", 2, 3, {{0, 0, 0}, {0, 0, 0}, {0, 1, 128}, {1, 1, 0}, {1, 1, 0}}},
        // Straight up 2 to 4: the edges clamp.
        {"up without a whole scale", 2, 1, {{0, 0, 0}, {0, 1, 64}, {0, 1, 192}, {1, 1, 0}}},
    };
    for (const TapsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // computeScaleTaps fills an array the caller owns and is told its length, so the vector
        // has to have its full size before the call.
        std::vector<ScaleTap> got(c.expected.size());
        computeScaleTaps(c.source, c.scale, static_cast<int32_t>(got.size()), got.data());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.expected[i].first) << i;
            EXPECT_EQ(got[i].second, c.expected[i].second) << i;
            EXPECT_EQ(got[i].weight, c.expected[i].weight) << i;
        }
    }
}

TEST(ScaleTaps, BlendOnlyNeighboursAndAscendAcrossTheWholePicture)
{
    // The list runs from the unscaled height through 1200, where scale 6 is exact, to beyond it;
    // 1199 is a row short of exact.
    for (const int32_t shown : {200, 240, 480, 960, 1080, 1199, 1200, 2160}) {
        const ViewLayout layout = layOutView(shown * 4 / 3, shown);
        // Sized by the layout's height and not by `shown`: the width above is an integer division,
        // 200 * 4 / 3 = 266, so the drawable is not quite 4:3 and the layout may round.
        std::vector<ScaleTap> taps(static_cast<size_t>(layout.height));
        computeScaleTaps(200, layout.scaleY, layout.height, taps.data());
        SCOPED_TRACE(shown);
        EXPECT_EQ(taps.front().first, 0);
        // The last output row has to start from source row 199; a blend of 198 and 199 would have
        // 198 as its first.
        EXPECT_EQ(taps.back().first, 199);
        for (size_t i = 0; i < taps.size(); ++i) {
            const ScaleTap& t = taps[i];
            // A tap without a blend names the same pixel twice, so its second index stays in range
            // even at the last row. A tap with one names direct neighbours.
            EXPECT_TRUE(t.weight == 0 ? t.second == t.first : t.second == t.first + 1) << i;
            if (i > 0) {
                // Equal neighbours are fine, since enlarging repeats rows; a step back would show
                // rows out of order.
                EXPECT_GE(t.first, taps[i - 1].first) << i;
            }
        }
    }
}

TEST(BlendPixels, MixesEachChannelOnItsOwn)
{
    // The weight is the second pixel's share out of 256 and fractions are dropped: 255 * 128 / 256
    // = 127.5 becomes 7F. In the last case 255 * 192 / 256 = 191.25 becomes BF and 255 * 64 / 256
    // = 63.75 becomes 3F, with nothing carried from one channel into the next. The top byte is
    // mixed like the others.
    EXPECT_EQ(blendPixels(0x00000000u, 0xFFFFFFFFu, 128), 0x7F7F7F7Fu);
    EXPECT_EQ(blendPixels(0x10203040u, 0xF0E0D0C0u, 0), 0x10203040u);
    EXPECT_EQ(blendPixels(0x10203040u, 0x10203040u, 77), 0x10203040u);
    EXPECT_EQ(blendPixels(0x00FF0000u, 0x0000FF00u, 64), 0x00BF3F00u);
}

TEST(BlendTenBitPixels, MixesEachChannelOnItsOwn)
{
    EXPECT_EQ(blendTenBitPixels(0x00000000u, 0x3FFFFFFFu, 128), 0x1FF7FDFFu);
    EXPECT_EQ(blendTenBitPixels(0x12345678u, 0x3FFFFFFFu, 0), 0x12345678u);
    EXPECT_EQ(blendTenBitPixels(0x12345678u, 0x12345678u, 77), 0x12345678u);
    // 1023 of red at 192 256ths, 1023 of green at 64, each rounded down.
    EXPECT_EQ(blendTenBitPixels(0x3FF00000u, 0x000FFC00u, 64), 0x2FF3FC00u);
    // Nothing carries out of a full channel, nor out of the spare bits.
    EXPECT_EQ(blendTenBitPixels(0x3FFFFFFFu, 0x3FFFFFFFu, 255), 0x3FFFFFFFu);
    EXPECT_EQ(blendTenBitPixels(0xC0000000u, 0xC0000000u, 100), 0u);
}

// A buffer the size of a drawable, and a picture to draw into it, in greys
// of the channels' size.
struct ScalerFixture {
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;
    std::unique_ptr<SharpScaler> scaler = std::make_unique<SharpScaler>();
    std::unique_ptr<VgaPicture> picture = std::make_unique<VgaPicture>();
    uint32_t palette[256];

    ScalerFixture(int32_t w, int32_t h, PixelChannels channels = PixelChannels::eightBits)
        : width(w), height(h), pixels(static_cast<size_t>(w * h), 0xDEADBEEFu)
    {
        configureSharpScaler(*scaler, w, h, channels);
        for (uint32_t i = 0; i < 256; ++i) {
            palette[i] = channels == PixelChannels::tenBits ? i * 4 * 0x00100401u : i * 0x00010101u;
        }
        for (uint32_t i = 0; i < picturePixels; ++i) {
            picture->pixels[i] = static_cast<uint8_t>(i / pictureWidth + i % 7);
        }
    }
    PixelRect draw(bool all)
    {
        return drawSharpPicture(*scaler, *picture, palette, pixels.data(), width, all);
    }
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

TEST(SharpScaler, WholeScalesRepeatEachPixelAndTheBarsAreBlack)
{
    ScalerFixture f(1600, 1300); // 1600x1200 at scales 5 and 6, 50 rows of bar above
    // Even when asked for changes only, the first draw must cover the whole drawable, bars
    // included, as nothing has been drawn yet.
    const PixelRect all = f.draw(false);
    EXPECT_EQ(all.width, 1600);
    EXPECT_EQ(all.height, 1300);
    // The bars' outermost corners and the rows that touch the picture: 49 is the last above it and
    // 1250 the first below.
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{1599, 49}, std::pair{800, 1250}, std::pair{0, 1299}}) {
        EXPECT_EQ(f.at(x, y), 0u) << x << "," << y;
    }
    // Points on both sides of a block's edge: 4,55 is the last screen pixel of picture pixel 0,0
    // and 5,56 the first of 1,1. In the middle, 803,677 is picture pixel 803 / 5 = 160, (677 - 50)
    // / 6 = 104.
    for (const auto& [x, y] :
         {std::pair{0, 50}, std::pair{4, 55}, std::pair{5, 56}, std::pair{1599, 1249}, std::pair{803, 677}}) {
        const int32_t px = x / 5;
        const int32_t py = (y - 50) / 6;
        EXPECT_EQ(f.at(x, y), f.palette[f.picture->pixels[py * pictureWidth + px]]) << x << "," << y;
    }
}

TEST(SharpScaler, RedrawsOnlyWhatChanged)
{
    ScalerFixture f(1600, 1300);
    // Gives the scaler a previous picture; without it the next draw would be a first one and
    // report everything.
    f.draw(false);
    const PixelRect same = f.draw(false);
    EXPECT_EQ(same.width, 0);
    // Flipping a bit is certain to change the index, whatever it was.
    f.picture->pixels[20 * pictureWidth + 10] ^= 0x80;
    const PixelRect one = f.draw(false);
    // Picture pixel 10,20 at scales 5 and 6 begins at 10 * 5 = 50 across and, below the bar of 50
    // rows, 20 * 6 = 120 down. At whole scales nothing blends, so the block alone is redrawn.
    EXPECT_EQ(one.x, 50);
    EXPECT_EQ(one.y, 50 + 120);
    EXPECT_EQ(one.width, 5);
    EXPECT_EQ(one.height, 6);
    // A new palette changes every pixel.
    f.picture->dac[7][0] = 1;
    // The colours passed to the draw are the same as before; the change has to be noticed in the
    // picture's own DAC.
    EXPECT_EQ(f.draw(false).width, 1600);
}

// Blending greys of 10-bit channels gives greys between them, with the
// spare bits clear, as a blend of 8-bit channels would not.
TEST(SharpScaler, BlendsTenBitChannelsAsTenBits)
{
    ScalerFixture f(1000, 620, PixelChannels::tenBits);
    f.draw(true);
    bool between = false;
    for (int32_t y = 0; y < f.height; ++y) {
        for (int32_t x = 0; x < f.width; ++x) {
            const uint32_t p = f.at(x, y);
            const uint32_t grey = p & 0x3FFu;
            ASSERT_EQ(p, grey * 0x00100401u) << x << "," << y;
            ASSERT_LE(grey, 1020u) << x << "," << y;
            between = between || grey % 4 != 0;
        }
    }
    EXPECT_TRUE(between);
}

// Whatever changed, drawing only the change gives the same pixels as
// drawing everything afresh, and touches nothing outside what it reports.
TEST(SharpScaler, DrawingTheChangeEqualsDrawingAfresh)
{
    std::mt19937 random(5);
    for (const auto& [w, h, channels] :
         {std::tuple{1280, 960, PixelChannels::eightBits}, std::tuple{1000, 620, PixelChannels::eightBits},
          std::tuple{333, 250, PixelChannels::eightBits}, std::tuple{1000, 620, PixelChannels::tenBits}}) {
        ScalerFixture incremental(w, h, channels);
        incremental.draw(false);
        for (int round = 0; round < 20; ++round) {
            const uint32_t x0 = static_cast<uint32_t>(random()) % pictureWidth;
            const uint32_t y0 = static_cast<uint32_t>(random()) % pictureHeight;
            const uint32_t x1 =
                std::min<uint32_t>(pictureWidth, x0 + 1 + static_cast<uint32_t>(random()) % 40);
            const uint32_t y1 =
                std::min<uint32_t>(pictureHeight, y0 + 1 + static_cast<uint32_t>(random()) % 40);
            for (uint32_t y = y0; y < y1; ++y) {
                for (uint32_t x = x0; x < x1; ++x) {
                    incremental.picture->pixels[y * pictureWidth + x] = static_cast<uint8_t>(random());
                }
            }
            const std::vector<uint32_t> before = incremental.pixels;
            const PixelRect rect = incremental.draw(false);
            ScalerFixture afresh(w, h, channels);
            *afresh.picture = *incremental.picture;
            afresh.draw(true);
            ASSERT_EQ(incremental.pixels, afresh.pixels) << w << "x" << h << " round " << round;
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    const bool inside =
                        x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
                    if (!inside) {
                        ASSERT_EQ(incremental.at(x, y), before[static_cast<size_t>(y * w + x)])
                            << x << "," << y;
                    }
                }
            }
        }
    }
}

// A terminal size in cells and the place wanted in it, written as first column, first row,
// columns, rows, the first two counted from 0.
struct FitCase {
    uint16_t columns;
    uint16_t rows;
    TerminalLayout expected;
    CellMode mode = CellMode::halfBlocks;
};

TEST(HalfBlock, FitsTheFourByThreeShapeCentred)
{
    // A cell counts as one pixel wide and two high. In 200x50 the height is 100 pixels, which
    // allows 100 * 4 / 3 = 133 columns, and (200 - 133) / 2 = 33 go before them. The upper limits
    // come from the picture's detail: 320 columns with half blocks, while whole cells need 200
    // rows, 400 pixels high, and so 400 * 4 / 3 = 533 columns.
    const FitCase cases[] = {
        {80, 24, {8, 0, 64, 24}},     // 64 by 48 pixels
        {200, 50, {33, 0, 133, 50}},  // bars left and right
        {40, 50, {0, 17, 40, 15}},    // bars above and below: 40 by 30 pixels
        {320, 120, {0, 0, 320, 120}}, // 320 by 240: one cell column a pixel
        {1, 1, {0, 0, 1, 1}},
        {80, 24, {8, 0, 64, 24}, CellMode::wholeCells}, // the same cells as with half blocks
        // No bigger than what shows every pixel, centred: 320 by 240 pixels
        // with half blocks, all 200 rows with whole cells.
        {400, 150, {40, 15, 320, 120}},
        {321, 121, {0, 0, 320, 120}},
        {600, 220, {33, 10, 533, 200}, CellMode::wholeCells},
        {400, 150, {0, 0, 400, 150}, CellMode::wholeCells},
        {65535, 65535, {32607, 32707, 320, 120}},
        {65535, 65535, {32501, 32667, 533, 200}, CellMode::wholeCells},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(fitTerminalPicture(c.columns, c.rows, c.mode), c.expected)
            << c.columns << "x" << c.rows << (c.mode == CellMode::wholeCells ? " whole cells" : "");
    }
}

// A picture whose every pixel has a colour of its own position.
std::unique_ptr<VgaPicture> makeCoordinatePicture()
{
    auto picture = std::make_unique<VgaPicture>();
    for (uint32_t y = 0; y < pictureHeight; ++y) {
        for (uint32_t x = 0; x < pictureWidth; ++x) {
            // A byte cannot be different for all 64,000 pixels, but near ones differ: one column
            // further adds 3 and one row further adds 5, modulo 256, so sampling a neighbour by
            // mistake is noticed.
            picture->pixels[y * pictureWidth + x] = static_cast<uint8_t>((x * 3 + y * 5) & 0xFF);
        }
    }
    for (uint32_t i = 0; i < 256; ++i) {
        // The low six bits go to red and the other two to green, so that no two entries have the
        // same colour.
        picture->dac[i][0] = static_cast<uint8_t>(i & 63);
        picture->dac[i][1] = static_cast<uint8_t>(i >> 6);
        picture->dac[i][2] = 63;
    }
    return picture;
}

// The pictures' indices stand for themselves, so that a cell tells which
// pixel it shows.
const uint32_t* identityPalette()
{
    // Static, so the returned pointer stays valid after the call. Each call writes the same values
    // again, and callers may share it.
    static uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i) {
        palette[i] = i;
    }
    return palette;
}

uint32_t indexAt(const VgaPicture& picture, uint32_t x, uint32_t y)
{
    return picture.pixels[y * pictureWidth + x];
}

// The column and row are counted from the picture's first cell, not from the screen's.
struct SampleCase {
    TerminalLayout layout;
    uint16_t column;
    uint16_t row;
    uint16_t pictureX;
    uint16_t upperY;
    uint16_t lowerY;
};

TEST(HalfBlock, EachCellShowsTheNearestPixelsAboveAndBelow)
{
    // With half blocks R rows make 2R samples, and sample s shows picture row (2s + 1) * 200 / 4R,
    // rounded down. Row 12 of 24 has samples 24 and 25: 49 * 200 / 96 = 102 and 51 * 200 / 96 =
    // 106. Column 32 of 64 shows 65 * 320 / 128 = 162.
    const SampleCase cases[] = {
        {{0, 0, 320, 100}, 0, 0, 0, 0, 1},       {{0, 0, 320, 100}, 319, 99, 319, 198, 199},
        {{8, 0, 64, 24}, 0, 0, 2, 2, 6},         {{8, 0, 64, 24}, 32, 12, 162, 102, 106},
        {{8, 0, 64, 24}, 63, 23, 317, 193, 197},
    };
    const auto picture = makeCoordinatePicture();
    for (const SampleCase& c : cases) {
        std::vector<CellColours> cells(size_t{c.layout.columns} * c.layout.rows);
        sampleCells(*picture, identityPalette(), c.layout, CellMode::halfBlocks, cells.data());
        // Cells lie row by row with the picture's own width as the stride; the layout's position
        // on the screen, 8 columns in for some cases, plays no part in the index.
        const CellColours& cell = cells[size_t{c.row} * c.layout.columns + c.column];
        EXPECT_EQ(cell.upper, indexAt(*picture, c.pictureX, c.upperY)) << c.column << "," << c.row;
        EXPECT_EQ(cell.lower, indexAt(*picture, c.pictureX, c.lowerY)) << c.column << "," << c.row;
    }
}

struct WholeCellCase {
    TerminalLayout layout;
    uint16_t column;
    uint16_t row;
    uint16_t pictureX;
    uint16_t pictureY;
};

// One pixel a cell, the one nearest the cell's middle: of the 200 rows, row
// r of R shows (2r + 1) * 200 / 2R, rounded down. The columns are as with
// half blocks, so the picture keeps the same shape in the same cells.
TEST(HalfBlock, WholeCellsShowEachTheNearestPixel)
{
    const WholeCellCase cases[] = {
        {{8, 0, 64, 24}, 0, 0, 2, 4},           // 200 / 48 = 4.2
        {{8, 0, 64, 24}, 32, 12, 162, 104},     // 5000 / 48 = 104.2
        {{8, 0, 64, 24}, 63, 23, 317, 195},     // 9400 / 48 = 195.8
        {{0, 0, 320, 200}, 0, 0, 0, 0},         // one cell a pixel
        {{0, 0, 320, 200}, 319, 199, 319, 199}, //
        {{0, 0, 40, 15}, 20, 7, 164, 100},      // the middle: 1500 / 15, 41 * 320 / 80
        {{0, 0, 1, 1}, 0, 0, 160, 100},         // one cell for the whole picture
    };
    const auto picture = makeCoordinatePicture();
    for (const WholeCellCase& c : cases) {
        std::vector<CellColours> cells(size_t{c.layout.columns} * c.layout.rows);
        sampleCells(*picture, identityPalette(), c.layout, CellMode::wholeCells, cells.data());
        const CellColours& cell = cells[size_t{c.row} * c.layout.columns + c.column];
        const uint32_t expected = indexAt(*picture, c.pictureX, c.pictureY);
        // Both halves must hold the one sampled pixel, even though a whole cell is drawn with a
        // single colour.
        EXPECT_EQ(cell, (CellColours{expected, expected})) << c.column << "," << c.row;
    }
}

// The cells of one picture and of the one before, row by row, and the exact bytes that lead from
// the latter to the former.
struct UpdateCase {
    const char* name;
    TerminalMode mode;
    std::vector<CellColours> cells;
    std::vector<CellColours> previous; // empty: draw everything
    std::string expected;
};

TEST(HalfBlock, WritesOnlyChangedCellsAndColours)
{
    // The layout counts from 0 while the cursor sequences count from 1, so column 3, row 1 appears
    // below as "\x1B[2;4H".
    const TerminalLayout layout{3, 1, 2, 2}; // 2 by 2 cells from column 4, row 2
    const TerminalMode direct{ColourMode::direct24, CellMode::halfBlocks};
    const TerminalMode palette{ColourMode::palette256, CellMode::halfBlocks};
    const TerminalMode directWhole{ColourMode::direct24, CellMode::wholeCells};
    const TerminalMode paletteWhole{ColourMode::palette256, CellMode::wholeCells};
    const CellColours red{0xCB0000, 0xC70000};
    const CellColours blue{0x0000FF, 0xC70000};
    // In xterm's palette: 160 a red of the cube, 21 its blue, 16 its black.
    const CellColours paletteRed{160, 16};
    const CellColours paletteBlue{21, 16};
    // Whole cells: one pixel, the same colour in both.
    const CellColours wholeRed{0xCB0000, 0xCB0000};
    const CellColours wholeBlue{0x0000FF, 0x0000FF};
    const CellColours paletteWholeRed{160, 160};
    const CellColours paletteWholeBlue{21, 21};
    // UTF-8 for U+2580, the upper half block: the foreground colour paints the cell's upper half
    // and the background shows as the lower.
    const std::string block = "\xE2\x96\x80";
    const std::string setRed = "\x1B[38;2;203;0;0m\x1B[48;2;199;0;0m";
    // A cursor move is expected at a row's start and where unchanged cells were passed over, for
    // writing a cell already moves the cursor one on. A colour is expected when it differs from
    // the last one sent in the same update, so blue after red resends the foreground alone.
    // Nothing is assumed from an earlier update: "one cell" sends the background too, although the
    // cells around it have the same. Whole cells are spaces and need the background only.
    const UpdateCase cases[] = {
        {"everything",
         direct,
         {red, red, red, blue},
         {},
         "\x1B[2;4H" + setRed + block + block + "\x1B[3;4H" + block + "\x1B[38;2;0;0;255m" + block},
        {"nothing changed", direct, {red, red, red, blue}, {red, red, red, blue}, ""},
        {"one cell",
         direct,
         {red, red, blue, blue},
         {red, red, red, blue},
         "\x1B[3;4H\x1B[38;2;0;0;255m\x1B[48;2;199;0;0m" + block},
        {"a cell skipped",
         direct,
         {blue, red, red, red},
         {red, red, red, red},
         "\x1B[2;4H\x1B[38;2;0;0;255m\x1B[48;2;199;0;0m" + block},
        {"everything in the palette",
         palette,
         {paletteRed, paletteRed, paletteRed, paletteBlue},
         {},
         "\x1B[2;4H\x1B[38;5;160m\x1B[48;5;16m" + block + block + "\x1B[3;4H" + block + "\x1B[38;5;21m" +
             block},
        {"one cell in the palette",
         palette,
         {paletteRed, paletteBlue, paletteRed, paletteRed},
         {paletteRed, paletteRed, paletteRed, paletteRed},
         "\x1B[2;5H\x1B[38;5;21m\x1B[48;5;16m" + block},
        {"whole cells",
         directWhole,
         {wholeRed, wholeRed, wholeRed, wholeBlue},
         {},
         "\x1B[2;4H\x1B[48;2;203;0;0m  \x1B[3;4H \x1B[48;2;0;0;255m "},
        {"one whole cell",
         directWhole,
         {wholeRed, wholeRed, wholeBlue, wholeRed},
         {wholeRed, wholeRed, wholeRed, wholeRed},
         "\x1B[3;4H\x1B[48;2;0;0;255m "},
        {"whole cells in the palette",
         paletteWhole,
         {paletteWholeBlue, paletteWholeRed, paletteWholeRed, paletteWholeRed},
         {},
         "\x1B[2;4H\x1B[48;5;21m \x1B[48;5;160m \x1B[3;4H  "},
    };
    for (const UpdateCase& c : cases) {
        std::string out;
        // A null previous picture stands for a screen of unknown content, where each cell has to
        // be written.
        appendCellUpdates(c.cells.data(), c.previous.empty() ? nullptr : c.previous.data(), layout, c.mode,
                          out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

struct TermCase {
    const char* term; // null: unset
    bool canDraw;
};

// The name is compared as a whole: "dumb-emacs-ansi" begins with "dumb" and still gets a picture.
TEST(TerminalMode, NoPictureWhereTermIsDumbOrUnset)
{
    const TermCase cases[] = {
        {nullptr, false},        {"", false},     {"dumb", false}, {"xterm-256color", true},
        {"tmux-256color", true}, {"linux", true}, {"vt100", true}, {"dumb-emacs-ansi", true},
    };
    for (const TermCase& c : cases) {
        EXPECT_EQ(canDrawOnTerm(c.term), c.canDraw) << (c.term == nullptr ? "unset" : c.term);
    }
}

struct ModeCase {
    const char* colorTerm; // null: unset
    const char* codeset;
    TerminalMode expected;
};

// The two choices are independent: the COLORTERM value decides the colours alone and the character
// set the cells alone. Unset and empty COLORTERM must come out alike, and an unknown character set
// falls to whole cells, which need nothing beyond a space.
TEST(TerminalMode, ColoursFromColortermAndCellsFromTheCharacterSet)
{
    constexpr ColourMode direct = ColourMode::direct24;
    constexpr ColourMode palette = ColourMode::palette256;
    constexpr CellMode half = CellMode::halfBlocks;
    constexpr CellMode whole = CellMode::wholeCells;
    const ModeCase cases[] = {
        {"truecolor", "UTF-8", {direct, half}},
        {"24bit", "UTF-8", {direct, half}},
        {nullptr, "UTF-8", {palette, half}},
        {"", "UTF-8", {palette, half}},
        // Neither of the two values that say 24-bit colour.
        {"yes", "UTF-8", {palette, half}},
        {"256", "UTF-8", {palette, half}},
        {"truecolor", "utf8", {direct, half}},
        // The C locale's set, as the C library names it, and Latin-1.
        {"truecolor", "ANSI_X3.4-1968", {direct, whole}},
        {nullptr, "ANSI_X3.4-1968", {palette, whole}},
        {nullptr, "ISO-8859-1", {palette, whole}},
        // No character set known.
        {"24bit", "", {direct, whole}},
    };
    for (const ModeCase& c : cases) {
        EXPECT_EQ(chooseTerminalMode(c.colorTerm, c.codeset), c.expected)
            << (c.colorTerm == nullptr ? "unset" : c.colorTerm) << " " << c.codeset;
    }
}

struct NearestCase {
    uint32_t rgb;
    uint8_t index;
};

// Worked by hand from the cube's levels 0, 95, 135, 175, 215, 255 (index 16
// + 36 red + 6 green + blue, each 0 to 5) and the greys 8 + 10 k (index 232 +
// k), by the squared distance.
TEST(TerminalPalette, NearestXtermColourByDistanceInRgb)
{
    const NearestCase cases[] = {
        {0x000000, 16},  // black is the cube's, not grey 8
        {0x0000FF, 21},  // the cube's corners
        {0xFF0000, 196}, //
        {0x00FF00, 46},  //
        {0xFFFFFF, 231}, // white, beyond the last grey (238)
        {0x080808, 232}, // the greys themselves
        {0xEEEEEE, 255}, //
        {0x828282, 244}, // 130: grey 128 (distance 12), not the cube's 135 (75)
        {0x5F5F64, 241}, // (95, 95, 100): grey 98 (22) beats the cube's (95, 95, 95) (25)
        {0xCB0000, 160}, // 203 is nearest 215 (144) of 175 (784) and 255
        {0xC70000, 160}, // 199: 215 (256) rather than 175 (576)
        {0x040000, 16},  // 4: black (16), not grey 8 (144)
        {0x000082, 18},  // 130: the cube's 135
        // Dark blues are nearer the dark greys than black or the cube's
        // first blue (95): the price of a plain distance.
        {0x000030, 233}, // 48: grey 18 (1548) over grey 8 (1728), 95 (2209), black (2304)
        {0x00001E, 232}, // 30: grey 8 (612) over grey 18 (792) and black (900)
        {0x0D0D0D, 232}, // 13: as near grey 8 as grey 18 (75 each): the lower index
        {0x5F87AF, 67},  // (95, 135, 175) exactly: 16 + 36 + 12 + 3
    };
    for (const NearestCase& c : cases) {
        // Hexadecimal, so that a failure shows the colour as it is written in the table.
        EXPECT_EQ(findNearestXtermColour(c.rgb), c.index) << std::hex << c.rgb;
    }
}

// One DAC entry with both of its forms: 24-bit red, green and blue, and the index in xterm's
// palette.
struct DacCase {
    uint8_t entry[3];
    uint32_t direct;
    uint32_t inPalette;
};

TEST(TerminalPalette, EachDacEntryAsOneTerminalColour)
{
    // The DAC's 6 bits widened first: 32 is 130, 50 is 203, 63 is 255.
    const DacCase cases[] = {
        {{0, 0, 0}, 0x000000, 16},     {{0, 0, 63}, 0x0000FF, 21},    {{63, 0, 0}, 0xFF0000, 196},
        {{32, 32, 32}, 0x828282, 244}, {{63, 63, 63}, 0xFFFFFF, 231}, {{50, 0, 0}, 0xCB0000, 160},
        {{0, 0, 32}, 0x000082, 18},
    };
    uint8_t dac[256][3] = {};
    const size_t count = sizeof cases / sizeof cases[0];
    // Each case at an index of its own, and again 128 further on.
    for (size_t i = 0; i < count; ++i) {
        for (size_t k = 0; k < 3; ++k) {
            dac[i][k] = cases[i].entry[k];
            // The second copy catches an update that stops halfway through the table or mixes up
            // indices. It leaves room for up to 128 cases.
            dac[i + 128][k] = cases[i].entry[k];
        }
    }
    TerminalPalette direct{ColourMode::direct24};
    TerminalPalette palette{ColourMode::palette256};
    updateTerminalPalette(direct, dac);
    updateTerminalPalette(palette, dac);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(direct.colours[i], cases[i].direct) << i;
        EXPECT_EQ(palette.colours[i], cases[i].inPalette) << i;
        EXPECT_EQ(palette.colours[i + 128], cases[i].inPalette) << i + 128;
    }
}

// A change to one entry, with the palette index wanted afterwards; an index of 0 marks a step
// after which nothing may differ.
struct DacChangeCase {
    const char* name;
    uint8_t index;
    uint8_t entry[3];
    uint32_t inPalette;
};

// The DAC changing from one picture to the next: the entries that changed
// take their new colour, every other keeps the one it had.
TEST(TerminalPalette, TakesTheNewColourOfEachEntryThatChanges)
{
    uint8_t dac[256][3] = {};
    for (uint32_t i = 0; i < 64; ++i) {
        // Entries 0 to 63 hold each 6-bit blue once; those from 64 on stay black.
        dac[i][2] = static_cast<uint8_t>(i); // a ramp of blue, as the demo's
    }
    TerminalPalette palette{ColourMode::palette256};
    updateTerminalPalette(palette, dac);
    // The steps build on each other: the DAC and the palette are kept from one to the next, so
    // "grey back to blue" starts from the grey that the step before it set.
    const DacChangeCase cases[] = {
        {"black to red", 200, {63, 0, 0}, 196},
        {"blue to grey", 63, {32, 32, 32}, 244},
        {"grey back to blue", 63, {0, 0, 63}, 21},
        // 0, which is none of the colours 16 to 255: as it was.
        {"set again unchanged", 10, {0, 0, 10}, 0},
    };
    for (const DacChangeCase& c : cases) {
        uint32_t before[256];
        // Taken before the DAC changes, as the update overwrites the colours in place.
        std::copy(std::begin(palette.colours), std::end(palette.colours), before);
        for (size_t k = 0; k < 3; ++k) {
            dac[c.index][k] = c.entry[k];
        }
        updateTerminalPalette(palette, dac);
        for (uint32_t i = 0; i < 256; ++i) {
            // All 256 entries are compared, not just the changed one, so an update that disturbs
            // others fails as well.
            const uint32_t expected = i == c.index && c.inPalette != 0 ? c.inPalette : before[i];
            EXPECT_EQ(palette.colours[i], expected) << c.name << ": " << i;
        }
    }
}

} // namespace

struct EndingKeyCase {
    const char* name;
    // A std::string and not a C string, because the Ctrl-@ case is a single zero byte, which has
    // to count towards the length.
    std::string bytes;
    EndingKey expected;
};

TEST(EndingKey, TakesControlKeysAndSequencesAndLeavesPrintableOnes)
{
    const EndingKeyCase cases[] = {
        {"nothing", "", {0, true}},
        {"a letter", "x", {0, true}},
        {"a letter and more", "xy\x04", {0, true}},
        {"a space", " ", {0, true}},
        {"a UTF-8 letter", "\xC3\xA9", {0, true}},
        {"Ctrl-D", "\x04", {1, true}},
        {"Ctrl-D and a letter", "\x04x", {1, true}},
        {"Enter", "\r", {1, true}},
        {"Tab", "\t", {1, true}},
        {"Backspace", "\x7F", {1, true}},
        {"Ctrl-@", std::string(1, '\0'), {1, true}},
        {"Up", "\x1B[A", {3, true}},
        {"Up and a letter", "\x1B[Ax", {3, true}},
        {"Up in application mode", "\x1BOA", {3, true}},
        {"Ctrl-Up", "\x1B[1;5A", {6, true}},
        {"F1", "\x1BOP", {3, true}},
        {"F5", "\x1B[15~", {5, true}},
        {"F5 and Enter", "\x1B[15~\r", {5, true}},
        {"F1 on the Linux console", "\x1B[[A", {4, true}},
        {"Alt-x", "\x1Bx", {2, true}},
        {"Alt-Up", "\x1B\x1B[A", {4, true}},
        {"Escape alone, or a sequence cut short", "\x1B", {1, false}},
        {"a cut control sequence", "\x1B[1;", {4, false}},
        {"a cut single shift", "\x1BO", {2, false}},
        {"a cut console key", "\x1B[[", {3, false}},
        {"a sequence with a control byte in it", "\x1B[1\x04", {3, true}},
    };
    for (const EndingKeyCase& c : cases) {
        EXPECT_EQ(findEndingKey(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                static_cast<uint32_t>(c.bytes.size())),
                  c.expected)
            << c.name;
    }
}

namespace {

// Answers as the terminals tried give them to the queries the front end
// sends (kitty's graphics query, the sixel registers and geometry, the text
// area in pixels, the device attributes).
constexpr char xtermVt340Answers[] = "\x1B[?1;0;256S\x1B[?2;0;480;312S\x1B[?63;1;2;4;6;9;15;16;22;28c";
// The 3 in the first two answers reports a failure, so no registers and no size are learnt, and
// the attributes lack the 4 that stands for sixel.
constexpr char plainXtermAnswers[] = "\x1B[?1;3S\x1B[?2;3S\x1B[?64;1;2;6;9;15;16;17;18;21;22;28c";
// The text area comes as height, then width: 396 high and 639 wide.
constexpr char kittyAnswers[] = "\x1B_Gi=31;OK\x1B\\\x1B[4;396;639t\x1B[?62;c";
constexpr char footAnswers[] = "\x1B[?1;0;1024S\x1B[?2;0;1280;720S\x1B[?62;4;22c";
// Only the device attributes are answered. They count as an answer even though the other queries
// got none.
constexpr char tmuxAnswers[] = "\x1B[?1;2c";

// One read(2) of standard input at `at` milliseconds, as the drawing thread
// makes it; with no bytes, a wake-up at which nothing waited on the input
// (a picture, 70 times a second, or the time to give up what is held).
struct Read {
    int64_t at;
    std::string bytes;
};

struct RepliesCase {
    const char* name;
    std::vector<Read> reads;
    TerminalReplies expected;
    std::string keys;       // what is left as keys, in order
    uint32_t pendingCount;  // the bytes still held as a possible answer
    bool tailHeld = false;  // the rest of an answer too long to hold is still to be dropped
    bool inputEnds = false; // the input ends after the reads, giving up what is held
};

// `bytes` in `pieces` reads `gap` milliseconds apart from 0, with the
// pictures' wake-ups every 14 ms between them and for `after` milliseconds
// after the last.
std::vector<Read> comeInPieces(const std::string& bytes, uint32_t pieces, int64_t gap, int64_t after)
{
    std::vector<Read> reads;
    const size_t size = (bytes.size() + pieces - 1) / pieces;
    const int64_t last = gap * (pieces - 1);
    int64_t wakeUp = 14;
    for (uint32_t i = 0; i < pieces; ++i) {
        const int64_t at = gap * i;
        for (; wakeUp < at; wakeUp += 14) {
            reads.push_back({wakeUp, ""});
        }
        reads.push_back({at, bytes.substr(i * size, size)});
    }
    for (; wakeUp <= last + after; wakeUp += 14) {
        reads.push_back({wakeUp, ""});
    }
    return reads;
}

// `bytes` as the tty gives a long input, 4096 bytes a read, 1 ms apart.
std::vector<Read> comeAsTheTtyGivesThem(const std::string& bytes)
{
    std::vector<Read> reads;
    for (size_t at = 0; at < bytes.size(); at += 4096) {
        reads.push_back({static_cast<int64_t>(at / 4096), bytes.substr(at, 4096)});
    }
    return reads;
}

// Widths come before heights here, the reverse of the order in the text area's answer.
TerminalReplies makeReplies(uint32_t attributes, bool sixel, bool kitty, uint16_t registers,
                            uint16_t sixelWidth, uint16_t sixelHeight, uint16_t windowWidth,
                            uint16_t windowHeight)
{
    TerminalReplies r;
    r.deviceAttributes = attributes;
    r.sixel = sixel;
    r.kittyGraphics = kitty;
    r.colourRegisters = registers;
    r.sixelWidth = sixelWidth;
    r.sixelHeight = sixelHeight;
    r.windowWidth = windowWidth;
    r.windowHeight = windowHeight;
    return r;
}

void expectReplies(const TerminalReplies& got, const TerminalReplies& want, const char* name)
{
    // The checks do not stop at the first difference, and the trace puts the case's name on each,
    // so one run lists all the fields that are wrong.
    SCOPED_TRACE(name);
    EXPECT_EQ(got.deviceAttributes, want.deviceAttributes);
    EXPECT_EQ(got.sixel, want.sixel);
    EXPECT_EQ(got.kittyGraphics, want.kittyGraphics);
    EXPECT_EQ(got.colourRegisters, want.colourRegisters);
    EXPECT_EQ(got.sixelWidth, want.sixelWidth);
    EXPECT_EQ(got.sixelHeight, want.sixelHeight);
    EXPECT_EQ(got.windowWidth, want.windowWidth);
    EXPECT_EQ(got.windowHeight, want.windowHeight);
}

void runRepliesCases(const RepliesCase* cases, size_t count)
{
    for (const RepliesCase& c : std::vector<RepliesCase>(cases, cases + count)) {
        ReplyScanner scanner;
        HeldKeys keys;
        for (const Read& read : c.reads) {
            if (read.bytes.empty()) {
                expireHeldInput(scanner, read.at, keys);
            } else {
                scanTerminalInput(scanner, reinterpret_cast<const uint8_t*>(read.bytes.data()),
                                  static_cast<uint32_t>(read.bytes.size()), read.at, keys);
            }
        }
        if (c.inputEnds) {
            giveUpHeldInput(scanner, keys);
        }
        expectReplies(scanner.replies, c.expected, c.name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(keys.bytes), keys.count), c.keys) << c.name;
        EXPECT_EQ(scanner.pendingCount, c.pendingCount) << c.name;
        EXPECT_EQ(isInputHeld(scanner), c.pendingCount > 0 || c.tailHeld) << c.name;
    }
}

} // namespace

TEST(TerminalReplies, TellsTheTerminalsAnswersFromTheKeys)
{
    const std::string xterm = xtermVt340Answers;
    const std::string kitty = kittyAnswers;
    const TerminalReplies none = makeReplies(0, false, false, 0, 0, 0, 0, 0);
    const RepliesCase cases[] = {
        {"xterm as a VT340", {{0, xterm}}, makeReplies(1, true, false, 256, 480, 312, 0, 0), "", 0},
        {"plain xterm", {{0, plainXtermAnswers}}, makeReplies(1, false, false, 0, 0, 0, 0, 0), "", 0},
        {"kitty", {{0, kitty}}, makeReplies(1, false, true, 0, 0, 0, 639, 396), "", 0},
        {"foot", {{0, footAnswers}}, makeReplies(1, true, false, 1024, 1280, 720, 0, 0), "", 0},
        {"tmux", {{0, tmuxAnswers}}, makeReplies(1, false, false, 0, 0, 0, 0, 0), "", 0},
        {"an answer in pieces",
         {{0, xterm.substr(0, 1)},
          {0, xterm.substr(1, 13)},
          {0, xterm.substr(14, 20)},
          {0, xterm.substr(34)}},
         makeReplies(1, true, false, 256, 480, 312, 0, 0),
         "",
         0},
        {"kitty's answer cut in its string",
         {{0, kitty.substr(0, 6)}, {0, kitty.substr(6)}},
         makeReplies(1, false, true, 0, 0, 0, 639, 396),
         "",
         0},
        {"keys before, among and after the answers",
         {{0, "ab" + kitty.substr(0, 8)},
          {0, kitty.substr(8, 4) + "c"},
          {0, "\x1B[4;396;639t\x04\x1B[?62;c\r"}},
         makeReplies(1, false, true, 0, 0, 0, 639, 396),
         "abc\x04\r",
         0},
        {"keys that look like the start of an answer",
         {{0, "\x1B[A\x1B[15~\x1BOP\x1Bx\x1B[1;5A"}},
         none,
         "\x1B[A\x1B[15~\x1BOP\x1Bx\x1B[1;5A",
         0},
        {"an Escape key alone is held", {{0, "x\x1B"}}, none, "x", 1},
        {"a sequence cut short is held", {{0, "\x1B[?63;1"}}, none, "", 7},
        {"a second DA1 counts, and says sixel no more",
         {{0, xterm}, {0, tmuxAnswers}},
         makeReplies(2, false, false, 256, 480, 312, 0, 0),
         "",
         0},
        {"failures say nothing", {{0, "\x1B[?1;3;0S\x1B[?2;1;0;0S"}}, none, "", 0},
        {"kitty's error is no OK", {{0, "\x1B_Gi=31;ENOENT:bad\x1B\\"}}, none, "", 0},
        {"another APC is keys", {{0, "\x1B_X\x1B\\"}}, none, "\x1B_X\x1B\\", 0},
        {"numbers too big for the fields saturate",
         {{0, "\x1B[?2;0;99999999999;70000S"}},
         makeReplies(0, false, false, 0, 65535, 65535, 0, 0),
         "",
         0},

        // Held input is given up 0.1 s after its last byte, however long it
        // has been held in all; the pictures wake the reader 70 times a
        // second meanwhile.
        {"the answers in three pieces 60 ms apart", comeInPieces(xterm, 3, 60, 300),
         makeReplies(1, true, false, 256, 480, 312, 0, 0), "", 0},
        {"the answers a byte every 90 ms, 5 s in all",
         comeInPieces(xterm, static_cast<uint32_t>(xterm.size()), 90, 300),
         makeReplies(1, true, false, 256, 480, 312, 0, 0), "", 0},
        {"kitty's answers in three pieces 60 ms apart", comeInPieces(kitty, 3, 60, 300),
         makeReplies(1, false, true, 0, 0, 0, 639, 396), "", 0},
        {"held until 0.1 s after its last byte, not its first",
         {{0, "\x1B[1"}, {60, ";5"}, {120, ""}, {159, ""}},
         none,
         "",
         5},
        {"Escape alone is held for 0.1 s", {{0, "\x1B"}, {50, ""}, {99, ""}}, none, "", 1},
        {"then it is a key", {{0, "x\x1B"}, {50, ""}, {100, ""}}, none, "x\x1B", 0},
        {"and the next key is a key of its own", {{0, "\x1B"}, {100, ""}, {150, "["}}, none, "\x1B[", 0},
        {"a key cut short is keys after the wait", {{0, "\x1B[1;5"}, {100, ""}}, none, "\x1B[1;5", 0},
        {"what only an answer begins with is dropped after the wait",
         {{0, "\x1B[?63;1"}, {100, ""}, {150, "x"}},
         none,
         "x",
         0},
        {"kitty's answer cut short too", {{0, "\x1B_Gi=31;OK"}, {100, ""}, {150, "x"}}, none, "x", 0},
        {"an answer seconds after a key is an answer",
         {{0, "a"}, {2500, xterm}},
         makeReplies(1, true, false, 256, 480, 312, 0, 0),
         "a",
         0},
        {"at the end of the input an Escape is a key", {{0, "x\x1B"}}, none, "x\x1B", 0, false, true},
        {"and what only an answer begins with is dropped", {{0, "x\x1B[?6"}}, none, "x", 0, false, true},

        // An answer's form that makes no sense is dropped, never a key.
        {"a size of negative numbers", {{0, "\x1B[4;-480;-800t"}, {0, "x"}}, none, "x", 0},
        {"a size report other than the pixels'", {{0, "\x1B[8;24;80t"}}, none, "", 0},
        {"device attributes with a colon", {{0, "\x1B[?63:4c"}}, none, "", 0},
        {"a private sequence of another final byte", {{0, "\x1B[?2026;2$y"}}, none, "", 0},
        {"an answer cut short by a control key, which stays a key", {{0, "\x1B[?63;1\x04"}}, none, "\x04", 0},
        {"a number of 99999 digits, as the tty gives it",
         comeAsTheTtyGivesThem("\x1B[?2;0;" + std::string(99999, '9') + ";480Sx"), none, "x", 0},
        {"a number of 99999 digits in one read",
         {{0, "\x1B[?63;" + std::string(99999, '9') + "c"}, {1, "x"}},
         none,
         "x",
         0},
        {"a control sequence longer than any key, up to its final byte",
         {{0, "\x1B[" + std::string(300, '1')}, {10, "1;5A"}, {20, "x"}},
         none,
         "x",
         0},
        {"a control sequence longer than any key, cut by a control key",
         {{0, "\x1B[" + std::string(300, '1') + "\r"}},
         none,
         "\r",
         0},

        // kitty's answer longer than any held is dropped when its end comes,
        // when another sequence begins, or 0.1 s after its last byte.
        {"a long APC, to its end",
         {{0, "\x1B_Gi=31;" + std::string(300, 'A')}, {50, "AAAA\x1B\\x"}},
         none,
         "x",
         0},
        {"a long APC in pieces 60 ms apart, to its end",
         comeInPieces("\x1B_Gi=31;" + std::string(1000, 'A') + "\x1B\\", 5, 60, 300), none, "", 0},
        {"a long APC without its end, held for 0.1 s",
         {{0, "\x1B_Gi=31;" + std::string(300, 'A')}, {50, ""}, {99, ""}},
         none,
         "",
         0,
         true},
        {"then dropped",
         {{0, "\x1B_Gi=31;" + std::string(300, 'A')}, {50, ""}, {100, ""}, {150, "x"}},
         none,
         "x",
         0},
        {"a long APC cut by the next answers",
         {{0, "\x1B_Gi=31;" + std::string(300, 'A') + xterm}},
         makeReplies(1, true, false, 256, 480, 312, 0, 0),
         "",
         0},
        {"a long APC's ESC in one read, its backslash in the next",
         {{0, "\x1B_G" + std::string(300, 'A') + "\x1B"}, {10, "\\x"}},
         none,
         "x",
         0},
        {"a long APC's ESC, then an arrow key",
         {{0, "\x1B_G" + std::string(300, 'A') + "\x1B"}, {10, "[A"}},
         none,
         "\x1B[A",
         0},
        {"a long APC's last ESC goes with it",
         {{0, "\x1B_G" + std::string(300, 'A') + "\x1B"}, {100, ""}},
         none,
         "",
         0},
        {"a long APC at the end of the input",
         {{0, "\x1B_G" + std::string(300, 'A')}},
         none,
         "",
         0,
         false,
         true},
    };
    runRepliesCases(cases, std::size(cases));
}

// A device attributes request given to the terminal at `at` milliseconds,
// or (with `answers`) the count of answers read so far reaching that.
struct AnswerEvent {
    int64_t at;
    uint32_t answers; // 0: a request
};

struct AnswerTimesCase {
    const char* name;
    std::vector<AnswerEvent> events;
    uint32_t owed;
    int32_t wait; // milliseconds
};

TEST(AnswerTimes, OweWhatIsNotAnsweredAndWaitTwiceTheSlowestAnswer)
{
    const AnswerTimesCase cases[] = {
        {"nothing asked", {}, 0, 500},
        {"a request", {{0, 0}}, 1, 500},
        {"answered in 20 ms: the shortest wait", {{0, 0}, {20, 1}}, 0, 500},
        {"answered in 300 ms", {{0, 0}, {300, 1}}, 0, 600},
        {"300 ms each way", {{0, 0}, {600, 1}, {600, 0}}, 1, 1200},
        {"the slowest answer counts, not the last", {{0, 0}, {700, 1}, {700, 0}, {750, 2}}, 0, 1400},
        {"answers in the order of the requests", {{0, 0}, {100, 0}, {400, 2}}, 0, 800},
        {"2.5 s late: the longest wait", {{0, 0}, {2500, 1}}, 0, 3000},
        {"an answer not asked for owes nothing", {{0, 2}, {10, 0}}, 0, 500},
        {"and times nothing", {{0, 2}, {10, 0}, {2000, 3}}, 0, 500},
    };
    for (const AnswerTimesCase& c : cases) {
        AnswerTimes times;
        uint32_t answers = 0;
        for (const AnswerEvent& e : c.events) {
            if (e.answers == 0) {
                noteRequestSent(times, e.at);
            } else {
                answers = e.answers;
                noteAnswers(times, answers, e.at);
            }
        }
        EXPECT_EQ(countOwedAnswers(times, answers), c.owed) << c.name;
        EXPECT_EQ(computeAnswerWait(times), c.wait) << c.name;
    }
    // The oldest of more unanswered requests than are timed: one a second,
    // and the first answer 100 ms after the last request.
    AnswerTimes times;
    for (uint32_t i = 0; i <= timedRequests; ++i) {
        noteRequestSent(times, int64_t{i} * 1000);
    }
    noteAnswers(times, 1, int64_t{timedRequests} * 1000 + 100);
    EXPECT_EQ(countOwedAnswers(times, 1), timedRequests);
    EXPECT_EQ(computeAnswerWait(times), 500) << "the oldest is not timed";
}

TEST(AnswerTimes, AfterAStopNothingIsOwed)
{
    AnswerTimes times;
    noteRequestSent(times, 0);
    noteAnswers(times, 1, 400);
    noteRequestSent(times, 400);
    noteRequestSent(times, 1400);
    forgetOwedAnswers(times, 1);
    EXPECT_EQ(countOwedAnswers(times, 1), 0u);
    // The next request is owed, and its answer is timed from it.
    noteRequestSent(times, 5000);
    EXPECT_EQ(countOwedAnswers(times, 1), 1u);
    noteAnswers(times, 2, 5500);
    EXPECT_EQ(countOwedAnswers(times, 2), 0u);
    EXPECT_EQ(computeAnswerWait(times), 1000);
}

// A terminal behind a link, as the pacing meets it: a picture written at t
// reaches it after `delay` ms and the link's queue, takes `each` ms of the
// link (its bytes at the link's rate), and its answer comes back `delay` ms
// after the terminal has read it. The adapter offers a picture every 14 ms;
// the drawing thread takes it when the pacing lets it. `lostAt`, when not
// 0, is the one answer that never comes: that of the request sent first at
// or after it.
struct LinkCase {
    const char* name;
    int64_t delay; // ms each way
    int64_t each;  // ms of the link a picture takes
    int64_t lostAt;
    double leastRate;      // pictures a second taken over the last 5 s, at least
    int64_t longestAnswer; // ms that an answer takes over those 5 s, at most
};

struct LinkRun {
    double rate = 0;
    int64_t longestAnswer = 0;
    uint32_t mostOwed = 0;
};

LinkRun runBehindLink(const LinkCase& c)
{
    PicturePacing pacing;
    AnswerTimes times;
    uint32_t answers = 0;
    std::vector<int64_t> answerAt; // when each request's answer comes, in order; -1: never
    std::vector<int64_t> sentAt;
    int64_t linkFreeAt = 0;
    bool lost = false;
    LinkRun run;
    uint32_t taken = 0;
    constexpr int64_t end = 10000;
    constexpr int64_t measuredFrom = end - 5000;
    for (int64_t now = 0; now < end; ++now) {
        // The answers that have come by now, in order; a lost one lets those
        // behind it come all the same.
        uint32_t come = answers;
        uint32_t missing = 0;
        for (size_t i = 0; i < answerAt.size(); ++i) {
            if (answerAt[i] < 0) {
                ++missing;
            } else if (answerAt[i] <= now && i + 1 > come + missing) {
                come = static_cast<uint32_t>(i + 1 - missing);
                if (answerAt[i] >= measuredFrom) {
                    ++taken;
                    run.longestAnswer = std::max(run.longestAnswer, answerAt[i] - sentAt[i]);
                }
            }
        }
        if (come != answers) {
            answers = come;
            notePictureAnswers(pacing, times, answers, now);
        }
        // A picture is offered every 14 ms; the pacing may take it.
        if (now % 14 == 0) {
            while (!mayDrawPicture(pacing, times, answers) &&
                   computeTimeUntilAnswerLost(pacing, times, answers, now) == 0) {
                loseOldestAnswer(times, answers);
            }
            if (mayDrawPicture(pacing, times, answers)) {
                noteRequestSent(times, now);
                sentAt.push_back(now);
                const int64_t arrives = std::max(now + c.delay, linkFreeAt) + c.each;
                linkFreeAt = arrives;
                const bool loses = c.lostAt > 0 && !lost && now >= c.lostAt;
                lost = lost || loses;
                answerAt.push_back(loses ? -1 : arrives + c.delay);
                run.mostOwed = std::max(run.mostOwed, countOwedAnswers(times, answers));
            }
        }
    }
    run.rate = taken / 5.0;
    return run;
}

TEST(PicturePacing, KeepsAsManyPicturesInFlightAsTheLinkTakesWithoutAQueue)
{
    const LinkCase cases[] = {
        // The adapter's 70 a second, whatever the round trip.
        {"a local terminal", 0, 1, 0, 69, 30},
        {"20 ms each way, 10 Mbit/s", 20, 5, 0, 69, 120},
        {"150 ms each way, 10 Mbit/s", 150, 5, 0, 69, 500},
        {"300 ms each way, 10 Mbit/s", 300, 5, 0, 69, 900},
        // The link's rate, a picture a `each`, near enough, and answers
        // that stay within about twice the time of a picture alone.
        {"80 ms each way, 1 Mbit/s", 80, 100, 0, 8, 2 * (160 + 100) + 100},
        {"150 ms each way, 256 kbit/s", 150, 300, 0, 3, 2 * (300 + 300) + 100},
        {"20 ms each way, cells at 256 kbit/s", 20, 30, 0, 28, 2 * (40 + 30) + 100},
        {"a lost answer", 150, 5, 3000, 69, 500},
    };
    for (const LinkCase& c : cases) {
        const LinkRun run = runBehindLink(c);
        EXPECT_GE(run.rate, c.leastRate) << c.name;
        EXPECT_LE(run.longestAnswer, c.longestAnswer) << c.name;
        EXPECT_LE(run.mostOwed, mostPicturesInFlight) << c.name;
    }
}

struct OutputCase {
    const char* name;
    const char* answers;
    uint32_t width; // the pixels a sixel picture may take
    uint32_t height;
    TerminalOutput expected;
};

TEST(TerminalOutput, KittyWhereItAnswersSixelWhereItHasTheRegistersAndRoom)
{
    const OutputCase cases[] = {
        {"kitty", kittyAnswers, 639, 378, TerminalOutput::kitty},
        {"xterm as a VT340 of 256 registers", xtermVt340Answers, 480, 299, TerminalOutput::sixel},
        {"foot", footAnswers, 1280, 700, TerminalOutput::sixel},
        {"exactly the picture", footAnswers, 320, 200, TerminalOutput::sixel},
        {"a pixel too narrow", footAnswers, 319, 200, TerminalOutput::blocks},
        {"a pixel too low", footAnswers, 320, 199, TerminalOutput::blocks},
        {"xterm as a VT340 of 16 registers", "\x1B[?1;0;16S\x1B[?63;1;2;4;6;9c", 480, 299,
         TerminalOutput::blocks},
        {"sixel without the registers said", "\x1B[?63;1;2;4c", 480, 299, TerminalOutput::blocks},
        {"plain xterm", plainXtermAnswers, 480, 299, TerminalOutput::blocks},
        {"tmux", tmuxAnswers, 480, 299, TerminalOutput::blocks},
        {"no answer", "", 480, 299, TerminalOutput::blocks},
    };
    for (const OutputCase& c : cases) {
        ReplyScanner scanner;
        HeldKeys keys;
        scanTerminalInput(scanner, reinterpret_cast<const uint8_t*>(c.answers),
                          static_cast<uint32_t>(std::strlen(c.answers)), 0, keys);
        EXPECT_EQ(chooseTerminalOutput(scanner.replies, c.width, c.height), c.expected) << c.name;
    }
}

TEST(TerminalOutput, ReadsTheNamesOfTheModesAndNoOther)
{
    // For an unknown name, `output` is the value the variable had before the call.
    struct NameCase {
        const char* name;
        bool known;
        TerminalOutput output;
    };
    const NameCase cases[] = {
        {"auto", true, TerminalOutput::automatic}, {"blocks", true, TerminalOutput::blocks},
        {"sixel", true, TerminalOutput::sixel},    {"kitty", true, TerminalOutput::kitty},
        {"", false, TerminalOutput::kitty},        {"Sixel", false, TerminalOutput::kitty},
        {"sixel ", false, TerminalOutput::kitty},  {"block", false, TerminalOutput::kitty},
    };
    for (const NameCase& c : cases) {
        // Preset so that a name that is not recognised can be seen to leave the caller's value
        // alone.
        TerminalOutput output = TerminalOutput::kitty;
        EXPECT_EQ(readTerminalOutputName(c.name, output), c.known) << c.name;
        EXPECT_EQ(output, c.output) << c.name;
    }
}

struct PixelLayoutCase {
    const char* name;
    uint32_t boundWidth;
    uint32_t boundHeight;
    uint32_t areaWidth;
    uint32_t areaHeight;
    uint32_t cellWidth;
    uint32_t cellHeight;
    PixelLayout expected;
};

TEST(PixelLayout, LargestWholeScaleCentredToThePixel)
{
    const PixelLayoutCase cases[] = {
        // 80 by 24 cells of 6 by 13, the last row left out: margins of 160
        // and 99 pixels, the odd one's half pixel below.
        {"xterm, 80 by 24", 480, 299, 480, 299, 6, 13, {1, 13, 3, 2, 10}},
        {"kitty, 71 by 22 cells of 9 by 18", 639, 396, 639, 396, 9, 18, {1, 17, 5, 6, 8}},
        {"exactly twice the picture", 640, 400, 640, 400, 8, 16, {2, 0, 0, 0, 0}},
        {"a pixel short of twice", 639, 400, 639, 400, 8, 16, {1, 19, 6, 7, 4}},
        {"wide: the height decides", 1920, 400, 1920, 400, 10, 20, {2, 64, 0, 0, 0}},
        {"tall: the width decides", 640, 1200, 640, 1200, 10, 20, {2, 0, 20, 0, 0}},
        {"smaller than the picture: scale 1 at the corner", 100, 50, 100, 50, 10, 20, {1, 0, 0, 0, 0}},
        {"nothing at all", 0, 0, 0, 0, 0, 0, {1, 0, 0, 0, 0}},
        {"the largest scale", 65535, 65535, 65535, 65535, 100, 100, {16, 302, 311, 7, 67}},
        // An xterm of 249 by 76 cells of 6 by 13 whose largest sixel picture
        // is 1000 by 988: 960 by 600 at s = 3, 269 pixels from the left of
        // 1498 (538 over two) and 187 from the top of the 75 rows above the
        // last (375 over two, the half pixel below), not 20 from the left of
        // the largest picture's 1000.
        {"largest sixel picture narrower", 1000, 988, 1498, 975, 6, 13, {3, 44, 14, 5, 5}},
        // 2 is the largest scale in 500 rows; 300 rows above and below it.
        {"largest sixel picture shorter", 1920, 500, 1920, 1000, 10, 20, {2, 64, 15, 0, 0}},
        {"largest sixel picture smaller than s = 1", 300, 150, 800, 600, 8, 16, {1, 30, 12, 0, 8}},
        {"largest sixel picture beyond the area", 5000, 5000, 640, 400, 8, 16, {2, 0, 0, 0, 0}},
    };
    for (const PixelLayoutCase& c : cases) {
        const PixelLayout got = fitPixelPicture(c.boundWidth, c.boundHeight, c.areaWidth, c.areaHeight,
                                                c.cellWidth, c.cellHeight);
        const PixelLayout& want = c.expected;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(got.scale, want.scale);
        EXPECT_EQ(got.column, want.column);
        EXPECT_EQ(got.row, want.row);
        EXPECT_EQ(got.offsetX, want.offsetX);
        EXPECT_EQ(got.offsetY, want.offsetY);
    }
}

// kitty's pictures may take all of the text area; a sixel picture keeps off
// its last row, and within the largest picture the terminal said it takes,
// which bounds the scale and not where the picture is centred.
TEST(PixelLayout, RoomIsTheTextAreaLessSixelsLastRowWithinItsLargestPicture)
{
    struct RoomCase {
        const char* name;
        TextArea area;
        bool sixel;
        uint16_t largestWidth;
        uint16_t largestHeight;
        PixelRoom expected;
    };
    const RoomCase cases[] = {
        {"kitty, 80 by 24 cells of 10 by 20", {80, 24, 10, 20}, false, 0, 0, {800, 480, 800, 480}},
        {"kitty, whatever the largest sixel picture",
         {80, 24, 10, 20},
         false,
         300,
         150,
         {800, 480, 800, 480}},
        {"sixel, 80 by 24 cells of 6 by 13", {80, 24, 6, 13}, true, 0, 0, {480, 299, 480, 299}},
        {"sixel, one row: none left out", {80, 1, 6, 13}, true, 0, 0, {480, 13, 480, 13}},
        {"sixel, 249 by 76 cells, the largest 1000 by 988",
         {249, 76, 6, 13},
         true,
         1000,
         988,
         {1494, 975, 1000, 975}},
        {"sixel, the largest shorter", {192, 51, 10, 20}, true, 1920, 500, {1920, 1000, 1920, 500}},
        {"sixel, the largest beyond the area", {80, 24, 8, 16}, true, 5000, 5000, {640, 368, 640, 368}},
        {"sixel, the largest said one way only", {80, 24, 6, 13}, true, 200, 0, {480, 299, 480, 299}},
    };
    for (const RoomCase& c : cases) {
        const PixelRoom room =
            c.sixel ? findSixelRoom(c.area, c.largestWidth, c.largestHeight) : findTextAreaRoom(c.area);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(room.areaWidth, c.expected.areaWidth);
        EXPECT_EQ(room.areaHeight, c.expected.areaHeight);
        EXPECT_EQ(room.boundWidth, c.expected.boundWidth);
        EXPECT_EQ(room.boundHeight, c.expected.boundHeight);
    }
}

TEST(SixelPicture, EachDacValueComesBackFromWhatTheTerminalsShow)
{
    // What the terminals tried make of a per cent in 8 bits: xterm
    // ((p * 65535) / 100) >> 8, mlterm and foot floor(p * 255 / 100).
    for (uint32_t v = 0; v < 64; ++v) {
        const uint32_t percent = computeSixelPercent(static_cast<uint8_t>(v));
        ASSERT_LE(percent, 100u);
        const uint32_t shown[] = {((percent * 65535) / 100) >> 8, percent * 255 / 100};
        for (const uint32_t c : shown) {
            EXPECT_EQ((c * 63 * 2 + 255) / (255 * 2), v)
                << "DAC " << v << ", " << percent << "%, shown " << c;
        }
    }
    EXPECT_EQ(computeSixelPercent(0), 0);
    EXPECT_EQ(computeSixelPercent(1), 2);   // 1.59
    EXPECT_EQ(computeSixelPercent(32), 51); // 50.79
    EXPECT_EQ(computeSixelPercent(63), 100);
}

namespace {

// A reader of sixel images as a terminal reads them, for what the tests
// need: the colour registers set, and which register each pixel was last
// set in, -1 where none was.
struct SixelImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t background = -1; // P2 of the introducer
    // Row by row. Filled with -1 once the image has stated its size.
    std::vector<int32_t> pixels;
    int32_t registers[256][3];
};

// Reads the decimal number at `at` and leaves `at` on the first character after it. Where no digit
// stands it gives 0 and does not move, so an omitted parameter reads as 0.
uint32_t readNumber(const std::string& text, size_t& at)
{
    uint32_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<uint32_t>(text[at++] - '0');
    }
    return value;
}

// Reads the introducer, then one command at a time until the closing \x1B\\, and fills `image` as
// it goes. It is true only if that terminator is the very end of the text; after false the image
// may be half filled.
bool readSixel(const std::string& text, SixelImage& image)
{
    if (text.compare(0, 2, "\x1BP") != 0) {
        return false;
    }
    size_t at = 2;
    readNumber(text, at);
    // Reading at the very end is allowed: a std::string gives a zero character there, which is no
    // semicolon, so a text cut short ends in false.
    if (text[at++] != ';') {
        return false;
    }
    image.background = static_cast<int32_t>(readNumber(text, at));
    while (at < text.size() && text[at] != 'q') {
        ++at;
    }
    ++at;
    // -1 is no per cent, so a register that the text never defines fails the test's comparison.
    std::fill(&image.registers[0][0], &image.registers[0][0] + 256 * 3, -1);
    int32_t colour = 0;
    uint32_t x = 0;
    uint32_t band = 0;
    while (at < text.size()) {
        const char c = text[at++];
        uint32_t repeat = 1;
        if (c == '\x1B') {
            // Anything after the terminator would be printed on a real screen, hence the demand
            // that nothing follows.
            return at < text.size() && text[at] == '\\' && at + 1 == text.size();
        } else if (c == '"') {
            // Pan;Pad: the pixels' shape, 1:1.
            if (readNumber(text, at) != 1 || text[at++] != ';' || readNumber(text, at) != 1) {
                return false;
            }
            ++at;
            image.width = readNumber(text, at);
            ++at;
            image.height = readNumber(text, at);
            // The pixels exist only from here on. In a text that sets pixels before stating the
            // size, width and height are still 0 and the bounds check below rejects it.
            image.pixels.assign(size_t{image.width} * image.height, -1);
            continue;
        } else if (c == '#') {
            // A number alone selects the register for what follows; with ;2; and three values it
            // also defines it, as red, green and blue in per cent.
            colour = static_cast<int32_t>(readNumber(text, at));
            if (text[at] == ';') {
                ++at;
                if (readNumber(text, at) != 2) {
                    return false;
                }
                for (int k = 0; k < 3; ++k) {
                    ++at;
                    image.registers[colour][k] = static_cast<int32_t>(readNumber(text, at));
                }
            }
            continue;
        } else if (c == '$') {
            // Back to the left edge of the same six rows, so that the next colour can fill in the
            // pixels the earlier ones left out.
            x = 0;
            continue;
        } else if (c == '-') {
            x = 0;
            ++band;
            continue;
        }
        char sixel = c;
        if (c == '!') {
            // A repeat count stands before the sixel it applies to: "!5~" is five full columns.
            repeat = readNumber(text, at);
            sixel = text[at++];
        }
        if (sixel < '?' || sixel > '~') {
            return false;
        }
        // Six pixels of one column, the lowest bit on top: '?' sets none, '@' only the top row,
        // '~' all six.
        const uint32_t bits = static_cast<uint32_t>(sixel - '?');
        // The column advances for empty sixels too; that is how a colour skips over pixels that
        // belong to others.
        for (uint32_t k = 0; k < repeat; ++k, ++x) {
            for (uint32_t r = 0; r < 6; ++r) {
                const uint32_t y = band * 6 + r;
                if ((bits >> r & 1) != 0) {
                    // Only set bits have to lie inside the stated size. The last band may reach
                    // below the image as long as the rows there are empty: 200 rows are 33 bands
                    // and 2 rows more.
                    if (x >= image.width || y >= image.height) {
                        return false;
                    }
                    image.pixels[size_t{y} * image.width + x] = colour;
                }
            }
        }
    }
    // The text ran out before its terminator.
    return false;
}

// The same seed gives the same picture, so a failure can be repeated.
std::unique_ptr<VgaPicture> makeTestPicture(uint32_t seed)
{
    auto picture = std::make_unique<VgaPicture>();
    std::mt19937 random(seed);
    // Runs of random length in random colours, every index among them, as
    // flat areas and single pixels both.
    uint32_t i = 0;
    while (i < picturePixels) {
        // Runs of 1 to 9 pixels, placed without regard to row ends, so some continue on the next
        // row.
        const uint32_t run = 1 + random() % 9;
        const uint8_t colour = static_cast<uint8_t>(random());
        for (uint32_t k = 0; k < run && i < picturePixels; ++k) {
            picture->pixels[i++] = colour;
        }
    }
    for (int e = 0; e < 256; ++e) {
        for (int c = 0; c < 3; ++c) {
            picture->dac[e][c] = static_cast<uint8_t>(random() % 64);
        }
    }
    return picture;
}

// A whole scale and the margin, in screen pixels, to the left of the picture and above it.
struct PlacedCase {
    uint32_t scale;
    uint32_t offsetX;
    uint32_t offsetY;
};

// Scales and margins, the rows of the margin not a whole band.
constexpr PlacedCase placedCases[] = {{1, 0, 0}, {2, 3, 5}, {3, 1, 7}, {1, 8, 12}};

} // namespace

TEST(SixelPicture, SetsEveryPixelOnceScaledInItsEntrysRegisterAndLeavesTheMargin)
{
    const auto picture = makeTestPicture(1);
    for (const PlacedCase& c : placedCases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + " at " + std::to_string(c.offsetX) + "," +
                     std::to_string(c.offsetY));
        std::string text;
        appendSixelPicture(*picture, c.scale, c.offsetX, c.offsetY, text);
        SixelImage image;
        ASSERT_TRUE(readSixel(text, image));
        EXPECT_EQ(image.background, 1); // unset pixels keep the screen's
        ASSERT_EQ(image.width, c.offsetX + 320 * c.scale);
        ASSERT_EQ(image.height, c.offsetY + 200 * c.scale);
        for (int e = 0; e < 256; ++e) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(image.registers[e][k], computeSixelPercent(picture->dac[e][k])) << e;
            }
        }
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < image.width; ++x) {
                const bool margin = x < c.offsetX || y < c.offsetY;
                const int32_t want =
                    margin ? -1
                           : picture->pixels[(y - c.offsetY) / c.scale * 320 + (x - c.offsetX) / c.scale];
                wrong += image.pixels[size_t{y} * image.width + x] != want;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

namespace {

// One graphics command, split at its first semicolon into the control keys and the base64 data.
struct KittyCommand {
    std::string keys;
    std::string payload;
};

// Splits the text into its commands, which must follow each other without a gap. What is malformed
// is reported as a failure of the running test, and the commands read up to there are returned.
std::vector<KittyCommand> readKittyCommands(const std::string& text)
{
    std::vector<KittyCommand> commands;
    size_t at = 0;
    while (at < text.size()) {
        EXPECT_EQ(text.compare(at, 3, "\x1B_G"), 0) << "at " << at;
        const size_t end = text.find("\x1B\\", at);
        const size_t semicolon = text.find(';', at);
        // A missing semicolon is caught here as well, since npos is larger than any position.
        // Leaving the loop matters: without an end there is nowhere to go on from.
        if (end == std::string::npos || semicolon > end) {
            ADD_FAILURE() << "a command without its end at " << at;
            break;
        }
        commands.push_back(
            {text.substr(at + 3, semicolon - at - 3), text.substr(semicolon + 1, end - semicolon - 1)});
        at = end + 2;
    }
    return commands;
}

// Collects six bits a character and gives out a byte whenever eight are there, so four characters
// make three bytes. Padding and characters outside the alphabet are skipped.
std::string decodeBase64(const std::string& text)
{
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* found = std::strchr(digits, c);
        // strchr also finds the terminating zero of the alphabet, so a zero character has to be
        // turned away by itself.
        if (c == '=' || found == nullptr || c == '\0') {
            continue;
        }
        bits = bits << 6 | static_cast<uint32_t>(found - digits);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Only the bits above the remaining `count` are taken and cut to a byte; older bits
            // higher up in the word do no harm.
            bytes += static_cast<char>(bits >> count & 0xFF);
        }
    }
    return bytes;
}

} // namespace

// Each output composes its own kind of picture, the first on a cleared
// screen and the next over it, and puts the screen back its own way; only
// cells stop reading the input where the pictures are not paced.
TEST(TerminalOutput, EachComposesItsOwnKindAndPutsTheScreenBackItsWay)
{
    struct ComposeCase {
        TerminalOutput output;
        const char* first; // how the first picture's text begins
        const char* next;  // and the next one's, over it
        RestoreKind restore;
        bool readsInputUnpaced;
    };
    // 32 by 11 cells of 10 by 20 pixels: the sixel picture at s = 1 fills
    // the text area above the last row, kitty's is 10 pixels into the first.
    const ComposeCase cases[] = {
        {TerminalOutput::blocks, "\x1B[0m\x1B[2J\x1B[", "", RestoreKind::cells, false},
        {TerminalOutput::sixel, "\x1B[0m\x1B[2J\x1B[1;1H\x1BP0;1;0q\"1;1;320;200#0;2;",
         "\x1B[1;1H\x1BP0;1;0q\"1;1;320;200#0;2;", RestoreKind::sixel, true},
        {TerminalOutput::kitty, "\x1B_Ga=t,i=1,f=24,s=320,v=200,o=z,q=2,",
         "\x1B_Ga=t,i=2,f=24,s=320,v=200,o=z,q=2,", RestoreKind::kitty, true},
    };
    const std::unique_ptr<VgaPicture> picture = makeTestPicture(3);
    const TerminalReplies replies;
    for (const ComposeCase& c : cases) {
        const PictureOutput& output = findPictureOutput(c.output);
        SCOPED_TRACE(static_cast<int>(c.output));
        EXPECT_EQ(output.restore, c.restore);
        EXPECT_EQ(output.readsInputUnpaced, c.readsInputUnpaced);
        TerminalScreen screen;
        screen.cells.mode = TerminalMode{ColourMode::direct24, CellMode::halfBlocks};
        screen.cells.palette.mode = ColourMode::direct24;
        const PictureSource source{*picture, TerminalSize{32, 11, 320, 220}, replies, false};
        std::string text;
        ASSERT_TRUE(output.compose(source, screen, text));
        EXPECT_EQ(text.rfind(c.first, 0), 0u) << text.substr(0, 64);
        screen.hasShown = true;
        output.finish(screen);
        text.clear();
        ASSERT_TRUE(output.compose(source, screen, text));
        EXPECT_EQ(text.rfind(c.next, 0), 0u) << text.substr(0, 64);
        EXPECT_EQ(text.find("\x1B[2J"), std::string::npos);
    }
    // The same picture again in cells changes no cell.
    TerminalScreen screen;
    screen.cells.mode = TerminalMode{ColourMode::direct24, CellMode::halfBlocks};
    screen.cells.palette.mode = ColourMode::direct24;
    const PictureOutput& cells = findPictureOutput(TerminalOutput::blocks);
    const PictureSource source{*picture, TerminalSize{32, 11, 0, 0}, replies, false};
    std::string text;
    cells.compose(source, screen, text);
    screen.hasShown = true;
    cells.finish(screen);
    text.clear();
    cells.compose(source, screen, text);
    EXPECT_EQ(text, "");
}

// The picture sent takes the old one's place: shown where the cursor is,
// the cursor left there, and the old one deleted with its data, errors not
// answered.
TEST(KittyPicture, ShowsTheNewImageAndDeletesTheOld)
{
    struct ShowCase {
        uint32_t id, offsetX, offsetY, old;
        const char* expected;
    };
    const ShowCase cases[] = {
        {1, 0, 0, 2, "\x1B_Ga=p,i=1,q=2,C=1,X=0,Y=0\x1B\\\x1B_Ga=d,d=I,i=2,q=2\x1B\\"},
        {2, 9, 17, 1, "\x1B_Ga=p,i=2,q=2,C=1,X=9,Y=17\x1B\\\x1B_Ga=d,d=I,i=1,q=2\x1B\\"},
    };
    for (const ShowCase& c : cases) {
        std::string text;
        appendKittyShow(c.id, c.offsetX, c.offsetY, c.old, text);
        EXPECT_EQ(text, c.expected) << c.id;
    }
}

TEST(KittyPicture, SendsTheScaledRgbPictureInPiecesTheTerminalTakes)
{
    struct KittyCase {
        const char* name;
        std::unique_ptr<VgaPicture> picture;
    };
    KittyCase pictures[] = {{"random runs", makeTestPicture(2)}, {"flat", std::make_unique<VgaPicture>()}};
    pictures[1].picture->dac[0][0] = 50;
    for (const KittyCase& k : pictures) {
        const VgaPicture& picture = *k.picture;
        uint32_t rgb[256];
        for (int i = 0; i < 256; ++i) {
            rgb[i] = dacEntryColour(picture.dac[i]);
        }
        for (const PlacedCase& c : placedCases) {
            SCOPED_TRACE(std::string(k.name) + ", scale " + std::to_string(c.scale));
            std::string text;
            KittyScratch scratch;
            ASSERT_TRUE(appendKittyPicture(picture, rgb, c.scale, 2, scratch, text));
            const std::vector<KittyCommand> commands = readKittyCommands(text);
            ASSERT_FALSE(commands.empty());
            const uint32_t width = 320 * c.scale;
            const uint32_t height = 200 * c.scale;
            const bool single = commands.size() == 1;
            // Sent as image 2 and not shown: appendKittyShow shows it.
            EXPECT_EQ(commands[0].keys, "a=t,i=2,f=24,s=" + std::to_string(width) + ",v=" +
                                            std::to_string(height) + ",o=z,q=2" + (single ? ",m=0" : ",m=1"));
            std::string base64;
            for (size_t i = 0; i < commands.size(); ++i) {
                // kitty ignores a piece of more than 4096 characters.
                EXPECT_LE(commands[i].payload.size(), 4096u) << i;
                // Each piece decodes on its own: whole groups of four.
                EXPECT_EQ(commands[i].payload.size() % 4, 0u) << i;
                if (i > 0) {
                    EXPECT_EQ(commands[i].keys, i + 1 == commands.size() ? "m=0" : "m=1") << i;
                }
                base64 += commands[i].payload;
            }
            const std::string compressed = decodeBase64(base64);
            std::vector<uint8_t> pixels(size_t{width} * height * 3 + 1);
            uLongf length = static_cast<uLongf>(pixels.size());
            ASSERT_EQ(uncompress(pixels.data(), &length, reinterpret_cast<const Bytef*>(compressed.data()),
                                 static_cast<uLong>(compressed.size())),
                      Z_OK);
            ASSERT_EQ(length, size_t{width} * height * 3);
            uint32_t wrong = 0;
            for (uint32_t y = 0; y < height; ++y) {
                for (uint32_t x = 0; x < width; ++x) {
                    const uint8_t* dac = picture.dac[picture.pixels[y / c.scale * 320 + x / c.scale]];
                    const uint8_t* p = &pixels[(size_t{y} * width + x) * 3];
                    wrong += p[0] != widenDacComponent(dac[0]) || p[1] != widenDacComponent(dac[1]) ||
                             p[2] != widenDacComponent(dac[2]);
                }
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
}
