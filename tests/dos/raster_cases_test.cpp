// Every row of the rasterizer's case tables (raster_cases.h) through the
// code that DODECA.COM ships, FILLCASE.COM in the Unicorn harness: the
// triangle filler with the half-triangle's row loop and span filler in 386
// code. Each row's operations must be those of the system's C++ for the same
// case on the emulated adapter, operation for operation, and what it drew
// must be what the row expects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_test_support.h"
#include "raster/fill_span.h"
#include "raster/fill_triangle.h"
#include "raster_cases.h"
#include "test_support.h"
#include "vga/page.h"
#include "vga/planar_mode.h"

namespace {

constexpr int16_t triangleColour = 0x1C7; // only the low 8 bits are a colour
constexpr uint8_t spanColour = 0x5C;

// The DOS build fills a span only as a row of a half-triangle: here the base
// of a half one row high, whose apex on the row next to it is the span's
// first pixel. Over one row an edge reaches its end exactly, so the base row
// is the span whichever way it runs. The apex of a span on row 0 lies on row
// 1 and that of any other on the row above, so that the scan runs both ways.
HalfTriangle makeSpanHalf(const SpanCase& c)
{
    const int apexRow = c.y == 0 ? 1 : c.y - 1;
    return HalfTriangle{static_cast<int16_t>(c.x), static_cast<int16_t>(apexRow), static_cast<int16_t>(c.x),
                        static_cast<int16_t>(c.y), static_cast<int16_t>(c.x + c.count - 1)};
}

std::string formatHalfTail(const HalfTriangle& h, uint8_t colour, uint16_t page)
{
    return " H " + std::to_string(h.apexX) + " " + std::to_string(h.scanY) + " " + std::to_string(h.leftX) +
           " " + std::to_string(h.baseY) + " " + std::to_string(h.rightX) + " " + std::to_string(colour) +
           " " + std::to_string(page);
}

std::string formatTriangleTail(const Corners& c, int16_t colour, uint16_t page)
{
    std::string tail = " T";
    for (const Corner& corner : c) {
        tail += " " + std::to_string(corner.x) + " " + std::to_string(corner.y);
    }
    return tail + " " + std::to_string(colour) + " " + std::to_string(page);
}

// FILLCASE.COM with one case, checked to have run to its end as it should.
DosRun runFillCase(const std::string& tail)
{
    DosRunSettings settings;
    settings.commandTail = tail;
    DosRun dos = runComImage(loadDosImage("FILLCASE.COM"), settings);
    EXPECT_EQ(dos.failure, "");
    EXPECT_TRUE(dos.exited);
    EXPECT_EQ(dos.exitStatus, 0) << "FILLCASE.COM did not take the case" << tail;
    EXPECT_EQ(dos.output, "");
    EXPECT_EQ(dos.trace.keyTests.size(), 1u);
    return dos;
}

// The system's C++ for the same case, as FILLCASE.COM runs it: the planar
// mode, a key test, the fill.
template <typename Fill> OperationTrace recordReference(Fill fill)
{
    resetProgramState();
    TraceRecorder recorder;
    startHostTrace(recorder);
    enterPlanarMode();
    recordKeyTest(recorder, false);
    fill();
    return stopHostTrace(recorder);
}

// The byte stores of the fill itself, after the key test that ends the
// set-up.
std::vector<ByteStore> collectFillStores(const OperationTrace& trace)
{
    if (trace.keyTests.empty()) {
        return {};
    }
    const auto begin = trace.operations.begin() + trace.keyTests.front().operationsBefore;
    return byteStores(std::vector<VgaOperation>(begin, trace.operations.end()));
}

TEST(RasterCasesOn386, SpanRowsStoreTheirBytesAsTheReferenceDoes)
{
    ASSERT_FALSE(loadDosImage("FILLCASE.COM").empty());
    for (const SpanCase& c : spanCases) {
        SCOPED_TRACE(describe(c));
        const HalfTriangle half = makeSpanHalf(c);
        const DosRun dos = runFillCase(formatHalfTail(half, spanColour, c.page));

        // The apex's one pixel, then the row's own expectation.
        std::vector<ByteStore> expected = {{static_cast<uint16_t>(c.page + half.scanY * 80 + c.x / 4),
                                            spanColour, static_cast<uint8_t>(1 << (c.x & 3))}};
        const std::vector<ByteStore> row = expectedStores(c, spanColour);
        expected.insert(expected.end(), row.begin(), row.end());
        EXPECT_EQ(collectFillStores(dos.trace), expected);

        const OperationTrace reference = recordReference([&] {
            halfTriangle = half;
            fillColour = spanColour;
            fillPage = c.page;
            fillHalfTriangle();
        });
        expectSameTrace(dos, reference, "FILLCASE.COM");
    }
}

TEST(RasterCasesOn386, TriangleRowsFillTheirRunsAsTheReferenceDoes)
{
    ASSERT_FALSE(loadDosImage("FILLCASE.COM").empty());
    for (const TriangleCase& c : triangleCases) {
        for (const uint16_t page : {firstPage, secondPage}) {
            for (const Corners& order : cornerOrders(c.corners)) {
                SCOPED_TRACE(std::string(c.name) + ", corners " + describe(order) + "page " +
                             std::to_string(page));
                const DosRun dos = runFillCase(formatTriangleTail(order, triangleColour, page));

                // The emulated adapter holds what the DOS run drew.
                EXPECT_EQ(pageRuns(page), c.runs);
                EXPECT_TRUE(pageRuns(static_cast<uint16_t>(page ^ secondPage)).empty());
                expectStoresInPage(collectFillStores(dos.trace), page, 0xC7);

                const OperationTrace reference = recordReference([&] {
                    fillTriangle(order[0].x, order[0].y, order[1].x, order[1].y, order[2].x, order[2].y,
                                 triangleColour, page);
                });
                expectSameTrace(dos, reference, "FILLCASE.COM");
            }
        }
    }
}

} // namespace
