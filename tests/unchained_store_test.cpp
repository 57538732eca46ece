// The emulated adapter's direct paths for the unchained mode (a whole cell
// under one mask, runs of words as cell fills) against the store rule
// itself: each byte lands in every plane that Map Mask enables, the others
// keep theirs, and a run wraps at the end of the window.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/emulated_vga.h"
#include "platform/adapter.h"
#include "test_support.h"
#include "vga/planar_mode.h"

namespace {

constexpr uint32_t windowBytes = 0x10000;

struct PlaneModel {
    std::vector<uint8_t> planes = std::vector<uint8_t>(4 * windowBytes);

    void store(uint16_t offset, uint8_t value, uint8_t mask)
    {
        for (int p = 0; p < 4; ++p) {
            if (mask & (1 << p)) {
                planes[p * windowBytes + offset] = value;
            }
        }
    }
};

// Every plane a different pattern, so that a wrong plane shows.
PlaneModel fillPattern()
{
    PlaneModel model;
    for (uint8_t p = 0; p < 4; ++p) {
        setMapMask(static_cast<uint8_t>(1 << p));
        for (uint32_t offset = 0; offset < windowBytes; ++offset) {
            const auto value = static_cast<uint8_t>(offset * 7 + p * 61);
            storeVideoByte(static_cast<uint16_t>(offset), value);
            model.store(static_cast<uint16_t>(offset), value, static_cast<uint8_t>(1 << p));
        }
    }
    return model;
}

::testing::AssertionResult planesMatch(const PlaneModel& model)
{
    for (int p = 0; p < 4; ++p) {
        for (uint32_t offset = 0; offset < windowBytes; ++offset) {
            const uint8_t got = readPlaneByte(p, static_cast<uint16_t>(offset));
            const uint8_t want = model.planes[p * windowBytes + offset];
            if (got != want) {
                return ::testing::AssertionFailure() << "plane " << p << " offset " << offset << ": "
                                                     << int(got) << " instead of " << int(want);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(UnchainedStores, WordRunsAndBytesFollowTheStoreRuleUnderEveryMask)
{
    struct Run {
        uint16_t offset;
        uint16_t value;
        uint16_t count;
    };
    const Run runs[] = {
        {0x0000, 0x2121, 1},
        {0x1234, 0x2121, 7},
        {0x1235, 0x1234, 16},
        {0x3E00, 0x8181, 160},
        {0x4001, 0x0F0F, 15},
        {0xFFF0, 0xABCD, 8}, // ends exactly at the end of the window
        {0xFFFE, 0x5566, 3},
        {0xFFFF, 0x7788, 2}, // wrap round to offset 0
        // Equal bytes, as in the middle of a span: none, the overlapping
        // 16-byte stores of a short run (whole and half quads), and either
        // side of where a run becomes a memset.
        {0x2000, 0x3333, 0},
        {0x2010, 0x3333, 2},
        {0x2020, 0x3333, 3},
        {0x2030, 0x3333, 4},
        {0x2040, 0x3333, 5},
        {0x2050, 0x3333, 6},
        {0x2061, 0x3333, 9},
        {0x2081, 0x3333, 14},
        {0x20A1, 0x3333, 15},
        {0x20C1, 0x3333, 16},
        {0x20E1, 0x3333, 17},
    };
    resetEmulatedVga();
    enterPlanarMode();
    PlaneModel model = fillPattern();
    for (uint8_t mask = 0; mask < 16; ++mask) {
        setMapMask(mask);
        for (const Run& r : runs) {
            SCOPED_TRACE("mask " + std::to_string(mask) + ", " + std::to_string(r.count) + " words at " +
                         std::to_string(r.offset));
            fillVideoWords(r.offset, r.value, r.count);
            uint16_t offset = r.offset;
            for (uint16_t n = 0; n < r.count; ++n) {
                model.store(offset, static_cast<uint8_t>(r.value), mask);
                model.store(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(r.value >> 8), mask);
                offset = static_cast<uint16_t>(offset + 2);
            }
            storeVideoByte(static_cast<uint16_t>(r.offset + 0x101), static_cast<uint8_t>(r.count));
            model.store(static_cast<uint16_t>(r.offset + 0x101), static_cast<uint8_t>(r.count), mask);
            ASSERT_TRUE(planesMatch(model));
        }
    }
}
