/*
 * Checks the rasterizer at three levels: whole triangles, faces moved by a screen centre, and
 * single spans. Each test puts the emulated VGA in a known state, runs one fill under an
 * OperationRecorder or over a known background, then compares the stores, the resulting pixels, or
 * both. Pixels show what was covered; the store log shows order, plane masks and writes that leave
 * no visible trace. The span tests set the globals fillColour and fillPage themselves, while the
 * triangle tests expect fillTriangle to set them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "geometry/point3.h"
#include "host/emulated_vga.h"
#include "platform/adapter.h"
#include "raster/draw_face.h"
#include "raster/fill_span.h"
#include "raster/fill_triangle.h"
#include "raster_cases.h"
#include "test_support.h"
#include "vga/page.h"
#include "vga/planar_mode.h"

namespace {

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;

// Pixels are laid out row by row, so index i is x = i % 320, y = i / 320; the random test turns a
// mismatch back into a position this way.
std::vector<uint8_t> pageSnapshot(uint16_t page)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(screenWidth) * screenHeight);
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            pixels[static_cast<size_t>(y) * screenWidth + static_cast<size_t>(x)] = pagePixel(page, x, y);
        }
    }
    return pixels;
}

// Every byte of every plane set to `value`.
void fillAllPlanes(uint8_t value)
{
    // The mask must open all four planes first, or the fill would leave the closed ones as they
    // were.
    setMapMask(0x0F);
    // Multiplying by 0x0101 puts the byte in both halves of the word, 7 becoming 0x0707. 0x8000
    // words are 65536 bytes, the whole of each plane and so both pages.
    fillVideoWords(0x0000, static_cast<uint16_t>(value * 0x0101), 0x8000);
}

// A fresh program in the planar mode, all of video memory 0.
void startPlanar()
{
    resetProgramState();
    enterPlanarMode();
}

void fillCorners(const Corners& c, int16_t colour, uint16_t page)
{
    fillTriangle(c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, colour, page);
}

// The rows of a page in the order the stores reached them, a row named once
// for each unbroken stretch of stores into it.
std::vector<int> rowsInStoreOrder(const std::vector<ByteStore>& stores, uint16_t page)
{
    std::vector<int> rows;
    for (const ByteStore& store : stores) {
        const int row = static_cast<uint16_t>(store.offset - page) / 80;
        // Only the last row is compared, so a row that is left and entered again appears twice.
        // The scan order test relies on this to see the row shared by two halves.
        if (rows.empty() || rows.back() != row) {
            rows.push_back(row);
        }
    }
    return rows;
}

// ---------------------------------------------------------------------------
// fillTriangle: which pixels a triangle covers

TEST(FillTriangle, FillsTheRunsOfEachCaseInEveryCornerOrder)
{
    constexpr int16_t colour = 0x1C7; // only the low 8 bits are a colour
    for (const TriangleCase& c : triangleCases) {
        for (const uint16_t page : {firstPage, secondPage}) {
            for (const Corners& order : cornerOrders(c.corners)) {
                SCOPED_TRACE(std::string(c.name) + ", corners " + describe(order) + "page " +
                             std::to_string(page));
                // Memory is cleared for every order, since pixels from the previous one would hide
                // any that this order fails to fill.
                startPlanar();
                OperationRecorder recorder(1u << 16);
                fillCorners(order, colour, page);
                const std::vector<ByteStore> stores = byteStores(recorder.stop());

                EXPECT_EQ(pageRuns(page), c.runs);
                // The XOR turns secondPage into 0 and 0 into secondPage, which selects the page
                // that must stay untouched.
                EXPECT_TRUE(pageRuns(static_cast<uint16_t>(page ^ secondPage)).empty());
                expectStoresInPage(stores, page, 0xC7);
                // The low byte of 0x1C7 is what must remain in fillColour. This holds for the
                // cases without height too, although they fill no pixels.
                EXPECT_EQ(fillColour, 0xC7);
                EXPECT_EQ(fillPage, page);
            }
        }
    }
}

// Each half is scanned from its apex to its base: the upper half downward,
// the lower half upward.
TEST(FillTriangle, ScansTheUpperHalfDownAndTheLowerHalfUp)
{
    struct OrderCase {
        const char* name;
        Corners corners;
        std::vector<int> rows;
    };
    // With two halves the middle corner's row is reached twice, as the end of each scan: row 3 in
    // the general case, row 5 in the needle. A flat top has only a lower half, so its rows run
    // from the bottom corner up; a flat bottom has only an upper half.
    const OrderCase cases[] = {
        {"general", {{{0, 0}, {10, 3}, {4, 6}}}, {0, 1, 2, 3, 6, 5, 4, 3}},
        {"flat top, from its bottom corner up", {{{0, 0}, {10, 0}, {0, 3}}}, {3, 2, 1, 0}},
        {"flat bottom", {{{0, 0}, {10, 3}, {0, 3}}}, {0, 1, 2, 3}},
        {"vertical needle", {{{5, 0}, {5, 10}, {5, 5}}}, {0, 1, 2, 3, 4, 5, 10, 9, 8, 7, 6, 5}},
    };
    for (const OrderCase& c : cases) {
        for (const Corners& order : cornerOrders(c.corners)) {
            SCOPED_TRACE(std::string(c.name) + ", corners " + describe(order));
            startPlanar();
            OperationRecorder recorder(1u << 16);
            fillCorners(order, 0x33, secondPage);
            EXPECT_EQ(rowsInStoreOrder(byteStores(recorder.stop()), secondPage), c.rows);
        }
    }
}

// Random triangles with every corner on the screen: big ones across the
// screen and small ones that start and end inside bytes.
TEST(FillTriangle, RandomTrianglesStayInTheirPageAndDoNotDependOnCornerOrder)
{
    // The fixed seed repeats the same triangles on every run with the same standard library. The
    // distribution's algorithm is left to the library, so another one may draw different
    // triangles.
    std::mt19937 random(0x0D0DECA);
    auto uniform = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    startPlanar();
    for (int t = 0; t < 240; ++t) {
        Corners corners;
        if (t % 2 == 0) {
            for (Corner& corner : corners) {
                corner = {static_cast<int16_t>(uniform(0, 319)), static_cast<int16_t>(uniform(0, 199))};
            }
        } else {
            // Corners lie within 6 pixels of a centre, so the box is at most 12 by 12 in
            // coordinate differences. Clamping at the screen's edges can make corners coincide or
            // flatten the triangle, which the checks below allow for.
            const int cx = uniform(0, 319);
            const int cy = uniform(0, 199);
            for (Corner& corner : corners) {
                corner = {static_cast<int16_t>(std::clamp(cx + uniform(-6, 6), 0, 319)),
                          static_cast<int16_t>(std::clamp(cy + uniform(-6, 6), 0, 199))};
            }
        }
        // The page changes every two triangles while the size alternates every one, so both sizes
        // are drawn on both pages.
        const uint16_t page = (t / 2) % 2 ? secondPage : firstPage;
        // The low byte is at least 1, because a colour of 0 could not be told from the cleared
        // page. The high byte is noise that the fill must ignore; its limit of 127 keeps the value
        // within int16_t, at most 32767.
        const auto colour = static_cast<int16_t>(uniform(1, 255) | uniform(0, 127) << 8);
        const auto fill = static_cast<uint8_t>(colour);

        int minX = 319, maxX = 0, minY = 199, maxY = 0;
        for (const Corner& corner : corners) {
            minX = std::min<int>(minX, corner.x);
            maxX = std::max<int>(maxX, corner.x);
            minY = std::min<int>(minY, corner.y);
            maxY = std::max<int>(maxY, corner.y);
        }

        std::vector<uint8_t> firstOrderPixels;
        for (const Corners& order : cornerOrders(corners)) {
            SCOPED_TRACE("triangle " + std::to_string(t) + ", corners " + describe(order) + "page " +
                         std::to_string(page));
            // Clearing comes before the recorder is made, so that its stores are not taken for the
            // triangle's.
            fillAllPlanes(0);
            OperationRecorder recorder(1u << 16);
            fillCorners(order, colour, page);
            const std::vector<ByteStore> stores = byteStores(recorder.stop());
            expectStoresInPage(stores, page, fill);

            std::vector<uint8_t> pixels = pageSnapshot(page);
            // An empty vector marks the first order, as a snapshot always holds 64000 pixels. That
            // order is checked against the geometry, and the other five only against it.
            if (firstOrderPixels.empty()) {
                firstOrderPixels = pixels;
                // Every row from the top corner to the bottom one holds one
                // run, inside the bounding box; a triangle without height
                // fills nothing.
                const std::vector<RowRun> runs = pageRuns(page);
                if (minY == maxY) {
                    EXPECT_TRUE(runs.empty());
                } else {
                    // Both end rows count, so corners from row 10 to row 30 need 21 runs. One run
                    // per row in sequence also rules out gaps and split rows.
                    ASSERT_EQ(runs.size(), static_cast<size_t>(maxY - minY + 1));
                    for (size_t i = 0; i < runs.size(); ++i) {
                        EXPECT_EQ(runs[i].y, minY + static_cast<int>(i));
                        EXPECT_GE(runs[i].first, minX) << runs[i];
                        EXPECT_LE(runs[i].last, maxX) << runs[i];
                    }
                }
            } else {
                const auto mismatch = std::mismatch(pixels.begin(), pixels.end(), firstOrderPixels.begin());
                if (mismatch.first != pixels.end()) {
                    const auto at = mismatch.first - pixels.begin();
                    ADD_FAILURE() << "pixel (" << at % screenWidth << ", " << at / screenWidth << ") is "
                                  << int{*mismatch.first} << " but " << int{*mismatch.second}
                                  << " with the corners in the first order";
                }
            }
        }
        // Expectations do not end the test, and an assertion inside expectStoresInPage returns
        // only from that helper. This check stops after the first failing triangle, once its
        // orders are done.
        if (testing::Test::HasFailure()) {
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// drawFace: view-space corners moved by the centre into the page being drawn

TEST(DrawFace, FillsTheMovedTriangleIntoThePageBeingDrawn)
{
    struct FaceCase {
        uint16_t page;
        Point3 a, b, c;
    };
    const FaceCase cases[] = {
        {secondPage, Point3(-10, -10, 5), Point3(10, -10, 5), Point3(0, 10, 5)},
        // z plays no part
        {secondPage, Point3(-10, -10, -300), Point3(10, -10, 32767), Point3(0, 10, -32768)},
        {firstPage, Point3(-10, -10, 5), Point3(10, -10, 5), Point3(0, 10, 5)},
    };
    // The flat-top triangle (150, 90), (170, 90), (160, 110), filled from its
    // bottom corner up; the edge running right reaches (170, 90) because 10
    // pixels over 20 rows divide exactly.
    std::vector<RowRun> expected;
    // k counts rows above the bottom corner, and both edges move half a pixel per row with x
    // floored. At k = 1, x 159.5 and 160.5 become 159 and 160. Counting k down lists the rows from
    // the top, the order pageRuns gives.
    for (int k = 20; k >= 0; --k) {
        expected.push_back({110 - k, 160 - (k + 1) / 2, 160 + k / 2});
    }
    // The two ends are checked against the corners written out by hand, so a slip in the formula
    // is not mistaken for a fault in drawFace.
    ASSERT_EQ(expected.front(), (RowRun{90, 150, 170}));
    ASSERT_EQ(expected.back(), (RowRun{110, 160, 160}));

    for (const FaceCase& c : cases) {
        SCOPED_TRACE("drawPage " + std::to_string(c.page) + ", z " + std::to_string(c.a.z) + " " +
                     std::to_string(c.b.z) + " " + std::to_string(c.c.z));
        startPlanar();
        // Set after startPlanar, so that the reset cannot replace it. drawFace takes no page
        // argument and must pick this one up.
        drawPage = c.page;
        OperationRecorder recorder(1u << 16);
        drawFace(c.a, c.b, c.c, 160, 100, 0x41);
        const std::vector<ByteStore> stores = byteStores(recorder.stop());

        ASSERT_FALSE(stores.empty());
        // The bottom corner (160, 110) comes first: 160 / 4 is byte 40 of row 110, and 160 % 4 is
        // 0, hence mask 0x01.
        EXPECT_EQ(stores.front(), (ByteStore{static_cast<uint16_t>(c.page + 110 * 80 + 40), 0x41, 0x01}));
        expectStoresInPage(stores, c.page, 0x41);
        EXPECT_EQ(pageRuns(c.page), expected);
        EXPECT_TRUE(pageRuns(static_cast<uint16_t>(c.page ^ secondPage)).empty());
        const std::vector<int> rows = rowsInStoreOrder(stores, c.page);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front(), 110);
        EXPECT_EQ(rows.back(), 90);
        // Reading the rows backwards must give ascending numbers, which means that they were
        // filled from the bottom up.
        EXPECT_TRUE(std::is_sorted(rows.rbegin(), rows.rend())) << "rows not filled upward";
    }
}

// ---------------------------------------------------------------------------
// fillSpan: the bytes and plane masks of one run

TEST(FillSpan, StoresEachByteOfTheRunOnceUnderItsMaskFromLeftToRight)
{
    constexpr uint8_t colour = 0x5C;
    for (const SpanCase& c : spanCases) {
        SCOPED_TRACE(describe(c));
        startPlanar();
        fillColour = colour;
        fillPage = c.page;
        OperationRecorder recorder(1u << 12);
        // The start is a pixel index within the page, not a byte offset: x 6 on row 37 is 11846.
        // The largest, 63999, still fits 16 bits. Page and colour reach fillSpan only through the
        // globals set above.
        fillSpan(static_cast<uint16_t>(c.y * 320 + c.x), static_cast<uint16_t>(c.count));
        const std::vector<VgaOperation>& log = recorder.stop();

        EXPECT_EQ(byteStores(log), expectedStores(c, colour));
        // The only port accesses are Map Mask writes, at most three, each one
        // 16-bit write; video memory is never read.
        int maskWrites = 0;
        for (const VgaOperation& op : log) {
            switch (op.kind) {
            // Any store width is accepted here, because the comparison above has already checked
            // the bytes that the stores come to.
            case VgaOperationKind::storeByte:
            case VgaOperationKind::storeWord:
            case VgaOperationKind::fillWords: break;
            case VgaOperationKind::writePortWord:
                // A word written to the sequencer's index port 0x3C4 carries the register number
                // in its low byte and the data in its high byte. 0x0E02 therefore selects planes 1
                // to 3 in one write.
                EXPECT_EQ(op.address, 0x3C4);
                EXPECT_EQ(op.value & 0xFF, 0x02) << "a register other than the Map Mask";
                ++maskWrites;
                break;
            default:
                ADD_FAILURE() << "unexpected adapter operation of kind " << static_cast<int>(op.kind)
                              << " at " << op.address;
            }
        }
        // Three masks are enough for any run: a partial first byte, the whole bytes between, and a
        // partial last byte.
        EXPECT_LE(maskWrites, 3);
    }
}

// Over memory where every plane byte is 7, a run changes its own pixels and
// nothing else: the planes outside each mask keep their colours (a single
// pixel at x 1 leaves pixels 0, 2 and 3 of its byte at 7).
TEST(FillSpan, LeavesEveryPixelOutsideTheRunAlone)
{
    constexpr uint8_t colour = 0x5C;
    // The background differs from both 0 and the fill colour, so a pixel that was missed, cleared
    // or wrongly filled shows up.
    constexpr uint8_t old = 7;
    for (const SpanCase& c : spanCases) {
        SCOPED_TRACE(describe(c));
        startPlanar();
        fillAllPlanes(old);
        fillColour = colour;
        fillPage = c.page;
        fillSpan(static_cast<uint16_t>(c.y * 320 + c.x), static_cast<uint16_t>(c.count));

        int wrong = 0;
        // The counter is wider than 16 bits because it must reach 0x10000 for the loop to end.
        // Going over all 64K also covers the other page and the bytes outside both displayed
        // parts.
        for (uint32_t offset = 0; offset < 0x10000; ++offset) {
            for (int plane = 0; plane < 4; ++plane) {
                const int relative = static_cast<int>(offset) - c.page;
                // A byte offset and a plane together name one pixel: relative byte 85 in plane 2
                // is row 1, x 5 * 4 + 2 = 22.
                const int x = relative % 80 * 4 + plane;
                const bool inRun = relative >= 0 && relative / 80 == c.y && x >= c.x && x < c.x + c.count;
                const uint8_t actual = readPlaneByte(plane, static_cast<uint16_t>(offset));
                const uint8_t expected = inRun ? colour : old;
                // Every mismatch is counted but only the first eight are printed, which keeps a
                // badly wrong fill from flooding the output; the total is checked after the loops.
                if (actual != expected && ++wrong <= 8) {
                    ADD_FAILURE() << "plane " << plane << " byte " << offset << " is " << int{actual}
                                  << ", expected " << int{expected};
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
