#pragma once

// The rasterizer's case tables, each row a case with its own expectation:
// raster_test holds the system's C++ to them, and dos_test the DOS build's
// 386 code (FILLCASE.COM in the Unicorn harness). A new span or triangle case
// is a new row here, and both check it.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "test_support.h"

// One row's run of filled pixels: first x to last x, both included.
struct RowRun {
    int y;
    int first;
    int last;
    bool operator==(const RowRun&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RowRun& run);

// The maximal runs of non-zero pixels of a page, row after row, left to right.
std::vector<RowRun> pageRuns(uint16_t page);

struct Corner {
    int16_t x;
    int16_t y;
};

using Corners = std::array<Corner, 3>;

// The six orders in which three corners can be given.
std::vector<Corners> cornerOrders(const Corners& corners);

std::string describe(const Corners& corners);

// fillTriangle: which pixels a triangle covers.
struct TriangleCase {
    const char* name;
    Corners corners;
    std::vector<RowRun> runs; // by row, top to bottom
};

extern const std::vector<TriangleCase> triangleCases;

// fillSpan: consecutive bytes of a run stored under one mask, counted from
// the start of the run's row.
struct ByteStretch {
    int firstByte;
    int lastByte;
    uint8_t mask;
};

struct SpanCase {
    uint16_t page;
    int x;
    int y;
    int count;
    std::vector<ByteStretch> bytes;
};

extern const std::vector<SpanCase> spanCases;

std::string describe(const SpanCase& c);

// The byte stores that a span case expects, in order, in `colour`.
std::vector<ByteStore> expectedStores(const SpanCase& c, uint8_t colour);

// Checks that hold for every store a triangle or span makes: inside the
// displayed part of the page, in the fill colour, under a non-empty mask.
void expectStoresInPage(const std::vector<ByteStore>& stores, uint16_t page, uint8_t colour);
