#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "picture/changed_rectangle.h"

namespace {

struct Pixel {
    uint32_t x;
    uint32_t y;
};

struct ChangeCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    std::vector<Pixel> changed;
    PictureRectangle expected;
};

TEST(ChangedRectangle, HoldsEveryChangedPixelAndNoMore)
{
    const ChangeCase cases[] = {
        {"nothing changed", 8, 6, {}, {0, 0, 0, 0}},
        {"one pixel inside", 8, 6, {{3, 2}}, {3, 2, 1, 1}},
        {"the first pixel", 8, 6, {{0, 0}}, {0, 0, 1, 1}},
        {"the last pixel", 8, 6, {{7, 5}}, {7, 5, 1, 1}},
        {"the ends of one row", 8, 6, {{0, 4}, {7, 4}}, {0, 4, 8, 1}},
        {"two corners apart", 8, 6, {{6, 1}, {1, 4}}, {1, 1, 6, 4}},
        // The widest row is neither the first nor the last changed one, and
        // the rows between the first and the last stand still.
        {"left and right from different rows", 8, 6, {{4, 0}, {1, 2}, {6, 2}, {3, 5}}, {1, 0, 6, 6}},
        {"the first and the last row only", 8, 6, {{2, 0}, {5, 5}}, {2, 0, 4, 6}},
        {"every pixel", 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, {0, 0, 3, 2}},
        {"one column", 1, 5, {{0, 1}, {0, 3}}, {0, 1, 1, 3}},
        {"one row", 5, 1, {{4, 0}}, {4, 0, 1, 1}},
        // The shapes the programs compare: as scanned, and stretched to 4:3.
        {"the scanned picture's far corner", 320, 200, {{319, 199}}, {319, 199, 1, 1}},
        {"the stretched picture's solid", 320, 240, {{95, 30}, {224, 209}, {160, 120}}, {95, 30, 130, 180}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A background of many indices, so that a scan that compared the
        // wrong pixels would find differences where there are none.
        std::vector<uint8_t> before(size_t{c.width} * c.height);
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                before[size_t{y} * c.width + x] = static_cast<uint8_t>(x * 7 + y * 13);
            }
        }
        std::vector<uint8_t> now = before;
        for (const Pixel& p : c.changed) {
            now[size_t{p.y} * c.width + p.x] ^= 0x80;
        }
        const PictureRectangle got = findChangedRectangle(now.data(), before.data(), c.width, c.height);
        EXPECT_EQ(got.left, c.expected.left);
        EXPECT_EQ(got.top, c.expected.top);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

} // namespace
