/*
 * Supplies expected results for drawing triangles and horizontal spans on a 320 by 200 page, and
 * the helpers to compare drawing code with them. Triangles are judged by the pixels left on the
 * page, which are read back as runs in the form the triangle table uses. Spans are judged by their
 * byte stores, which the span table gives as stretches and a helper unrolls into single stores.
 * Both tables count bytes and pixels from the left edge of the row, with inclusive ends.
 */
#include "raster_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "vga/page.h"

namespace {

// Written out rather than taken from the system's layout, so that a wrong
// number there shows.
constexpr uint16_t shownPageBytes = 16000; // the displayed part of a page
constexpr int rowPixels = 320;
constexpr int pageRows = 200;

} // namespace

// GoogleTest picks this up to print a run in a failure message, in place of its raw bytes.
std::ostream& operator<<(std::ostream& out, const RowRun& run)
{
    return out << "row " << run.y << ": " << run.first << " to " << run.last;
}

// Scans row by row from the left, so the runs come out sorted by row and then by x. Any colour but
// 0 counts as drawn: touching pixels of different colours form one run, and drawing in colour 0
// leaves no trace here.
std::vector<RowRun> pageRuns(uint16_t page)
{
    std::vector<RowRun> runs;
    for (int y = 0; y < pageRows; ++y) {
        int x = 0;
        while (x < rowPixels) {
            if (pagePixel(page, x, y) == 0) {
                ++x;
                continue;
            }
            const int first = x;
            // The bound is tested first, so that a run touching the right edge ends without a read
            // at x 320.
            while (x < rowPixels && pagePixel(page, x, y) != 0) {
                ++x;
            }
            // x already stands one past the run, hence the x - 1; a run up to the edge ends at
            // 319.
            runs.push_back({y, first, x - 1});
        }
    }
    return runs;
}

// Permutes indices rather than the corners themselves, so there are six orders even when corners
// coincide, and Corner needs no ordering of its own.
std::vector<Corners> cornerOrders(const Corners& corners)
{
    // Has to start ascending: next_permutation stops once it wraps round to the sorted order, and
    // would miss orders from a later start.
    std::array<int, 3> order{0, 1, 2};
    std::vector<Corners> orders;
    do {
        orders.push_back({corners[order[0]], corners[order[1]], corners[order[2]]});
    } while (std::next_permutation(order.begin(), order.end()));
    return orders;
}

std::string describe(const Corners& c)
{
    std::string text;
    for (const Corner& corner : c) {
        text += "(" + std::to_string(corner.x) + ", " + std::to_string(corner.y) + ") ";
    }
    return text;
}

// The runs fit edges whose step per row is cut toward zero, with the lower half walked up from its
// bottom corner. In the first general case the long edge reaches x 1 on row 3 (just under 2,
// floored). The upper half ends there at 0 to 9 and the lower half gives 1 to 10, so the row
// expects 0 to 10.
const std::vector<TriangleCase> triangleCases = {
    {"three corners on one row", {{{0, 7}, {9, 7}, {4, 7}}}, {}},
    {"three equal corners", {{{50, 60}, {50, 60}, {50, 60}}}, {}},
    {"flat bottom: the edge running right stops short of its corner",
     {{{0, 0}, {10, 3}, {0, 3}}},
     {{0, 0, 0}, {1, 0, 3}, {2, 0, 6}, {3, 0, 9}}},
    {"mirrored flat bottom: the edge running left reaches its corner",
     {{{10, 0}, {0, 3}, {10, 3}}},
     {{0, 10, 10}, {1, 6, 10}, {2, 3, 10}, {3, 0, 10}}},
    {"flat top", {{{0, 0}, {10, 0}, {0, 3}}}, {{0, 0, 9}, {1, 0, 6}, {2, 0, 3}, {3, 0, 0}}},
    {"general: the middle row is the union of both halves",
     {{{0, 0}, {10, 3}, {4, 6}}},
     {{0, 0, 0}, {1, 0, 3}, {2, 0, 6}, {3, 0, 10}, {4, 2, 8}, {5, 3, 6}, {6, 4, 4}}},
    {"general: split point at x 17 on row 25",
     {{{10, 10}, {20, 30}, {5, 25}}},
     {{10, 10, 10}, {11, 9, 10}, {12, 9, 10}, {13, 9, 11},  {14, 8, 11},  {15, 8, 12},  {16, 8, 12},
      {17, 7, 13},  {18, 7, 13}, {19, 7, 14}, {20, 6, 14},  {21, 6, 15},  {22, 6, 15},  {23, 5, 16},
      {24, 5, 16},  {25, 5, 17}, {26, 8, 17}, {27, 11, 18}, {28, 14, 18}, {29, 17, 19}, {30, 20, 20}}},
    {"general: the long edge runs left, and the split point is floored to x 7",
     {{{10, 0}, {0, 3}, {5, 7}}},
     {{0, 10, 10}, {1, 6, 9}, {2, 3, 8}, {3, 0, 7}, {4, 1, 6}, {5, 2, 6}, {6, 3, 5}, {7, 5, 5}}},
    {"one row high", {{{0, 0}, {5, 1}, {3, 1}}}, {{0, 0, 0}, {1, 3, 5}}},
    {"vertical needle",
     {{{5, 0}, {5, 10}, {5, 5}}},
     {{0, 5, 5},
      {1, 5, 5},
      {2, 5, 5},
      {3, 5, 5},
      {4, 5, 5},
      {5, 5, 5},
      {6, 5, 5},
      {7, 5, 5},
      {8, 5, 5},
      {9, 5, 5},
      {10, 5, 5}}},
    {"flat top over linear index 32768, which row 102 crosses at x 128",
     {{{0, 102}, {200, 102}, {0, 104}}},
     {{102, 0, 200}, {103, 0, 100}, {104, 0, 0}}},
    {"bottom right corner of the screen",
     {{{319, 199}, {316, 199}, {319, 196}}},
     {{196, 319, 319}, {197, 318, 319}, {198, 317, 319}, {199, 316, 319}}},
};

// Each entry is page, x, y, count, then stretches of bytes sharing a mask. Pixel x lies in byte x
// / 4 under bit x % 4. For x 5 and count 9, pixels 5 to 7 give byte 1 mask 0x0E, 8 to 11 give byte
// 2 mask 0x0F, and 12 and 13 give byte 3 mask 0x03.
const std::vector<SpanCase> spanCases = {
    // One byte, starting on its boundary.
    {firstPage, 0, 0, 1, {{0, 0, 0x01}}},
    {firstPage, 0, 0, 2, {{0, 0, 0x03}}},
    {firstPage, 0, 0, 3, {{0, 0, 0x07}}},
    {firstPage, 4, 0, 4, {{1, 1, 0x0F}}},
    {firstPage, 4, 0, 3, {{1, 1, 0x07}}},
    // One byte, starting inside it.
    {firstPage, 1, 0, 1, {{0, 0, 0x02}}},
    {firstPage, 2, 0, 1, {{0, 0, 0x04}}},
    {firstPage, 3, 0, 1, {{0, 0, 0x08}}},
    {firstPage, 1, 0, 2, {{0, 0, 0x06}}},
    {firstPage, 1, 0, 3, {{0, 0, 0x0E}}},
    {firstPage, 2, 0, 2, {{0, 0, 0x0C}}},
    // A partial first byte and what follows.
    {firstPage, 1, 0, 4, {{0, 0, 0x0E}, {1, 1, 0x01}}},
    {firstPage, 1, 0, 8, {{0, 0, 0x0E}, {1, 1, 0x0F}, {2, 2, 0x01}}},
    {firstPage, 2, 0, 3, {{0, 0, 0x0C}, {1, 1, 0x01}}},
    {firstPage, 2, 0, 6, {{0, 0, 0x0C}, {1, 1, 0x0F}}},
    {firstPage, 3, 0, 2, {{0, 0, 0x08}, {1, 1, 0x01}}},
    {firstPage, 3, 0, 5, {{0, 0, 0x08}, {1, 1, 0x0F}}},
    {firstPage, 5, 0, 9, {{1, 1, 0x0E}, {2, 2, 0x0F}, {3, 3, 0x03}}},
    {firstPage, 0, 0, 5, {{0, 0, 0x0F}, {1, 1, 0x01}}},
    // Whole rows.
    {firstPage, 0, 0, 320, {{0, 79, 0x0F}}},
    {firstPage, 3, 0, 317, {{0, 0, 0x08}, {1, 79, 0x0F}}},
    {firstPage, 1, 0, 319, {{0, 0, 0x0E}, {1, 79, 0x0F}}},
    {firstPage, 0, 0, 319, {{0, 78, 0x0F}, {79, 79, 0x07}}},
    // Other rows, the second page, the last row.
    {firstPage, 6, 37, 11, {{1, 1, 0x0C}, {2, 3, 0x0F}, {4, 4, 0x01}}},
    {secondPage, 5, 0, 9, {{1, 1, 0x0E}, {2, 2, 0x0F}, {3, 3, 0x03}}},
    {secondPage, 5, 100, 9, {{1, 1, 0x0E}, {2, 2, 0x0F}, {3, 3, 0x03}}},
    {secondPage, 316, 199, 4, {{79, 79, 0x0F}}},
    {secondPage, 319, 199, 1, {{79, 79, 0x08}}},
    {secondPage, 0, 199, 320, {{0, 79, 0x0F}}},
    {firstPage, 3, 199, 317, {{0, 0, 0x08}, {1, 79, 0x0F}}},
    // Row 102 holds the linear indices 32640 to 32959, across 32768, where
    // an index read as a signed word turns negative: runs from before it to
    // just before and just beyond it, one that starts on it, whole rows.
    {firstPage, 0, 102, 131, {{0, 31, 0x0F}, {32, 32, 0x07}}},
    {firstPage, 128, 102, 3, {{32, 32, 0x07}}},
    {firstPage, 0, 102, 132, {{0, 32, 0x0F}}},
    {firstPage, 0, 102, 320, {{0, 79, 0x0F}}},
    {secondPage, 3, 102, 317, {{0, 0, 0x08}, {1, 79, 0x0F}}},
};

// Yields one store per byte, left to right, so a comparison in sequence also fixes the order of
// the stores.
std::vector<ByteStore> expectedStores(const SpanCase& c, uint8_t colour)
{
    std::vector<ByteStore> stores;
    for (const ByteStretch& stretch : c.bytes) {
        for (int b = stretch.firstByte; b <= stretch.lastByte; ++b) {
            // A row takes 80 bytes of four pixels: row 102, byte 32 is offset 8192 from the page,
            // which holds linear index 32768.
            stores.push_back({static_cast<uint16_t>(c.page + c.y * 80 + b), colour, stretch.mask});
        }
    }
    return stores;
}

std::string describe(const SpanCase& c)
{
    return "page " + std::to_string(c.page) + ", row " + std::to_string(c.y) + ", x " + std::to_string(c.x) +
           ", " + std::to_string(c.count) + " pixels";
}

// The ASSERT macros return from this function alone at the first bad store; the calling test runs
// on unless it checks for the failure.
void expectStoresInPage(const std::vector<ByteStore>& stores, uint16_t page, uint8_t colour)
{
    for (const ByteStore& store : stores) {
        // The cast wraps a store below the page to a large number (one byte before it becomes
        // 65535), so the single upper bound catches both sides. The last offset accepted is 15999,
        // byte 79 of row 199.
        const auto relative = static_cast<uint16_t>(store.offset - page);
        ASSERT_LT(relative, shownPageBytes) << "store at offset " << store.offset << " outside page " << page;
        // Only the low four bits, one per pixel of the byte, count: a mask of 0xF0 is taken as
        // empty.
        ASSERT_NE(store.mapMask & 0x0F, 0) << "store at offset " << store.offset << " under an empty mask";
        ASSERT_EQ(store.value, colour) << "store at offset " << store.offset;
    }
}
