/*
 * Gives the tests a known starting state, a record of adapter operations and independent answers
 * to compare with. A test resets the program first, then builds an OperationRecorder, calls the
 * code under test and hands what stop() returns to byteStores, which flattens it into single byte
 * writes. pagePixel and referenceRoot supply the values that results are checked against.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>

#include "host/console.h"
#include "platform/adapter.h"
#include "raster/fill_span.h"
#include "raster/fill_triangle.h"
#include "vga/page.h"

void resetProgramState()
{
    resetEmulatedVga();
    setKeyWaitingHook(nullptr, nullptr);
    drawPage = firstPage;
    fillColour = 1;
    fillPage = 0;
    halfTriangle = HalfTriangle{0, 0, 0, 0, 0};
}

OperationRecorder::OperationRecorder(uint32_t capacity) : entries_(capacity)
{
    // The log writes into this vector's own storage through a bare pointer, so entries_ must not
    // be resized before stopOperationLog has been called.
    startOperationLog(entries_.data(), capacity);
}

OperationRecorder::~OperationRecorder()
{
    stop();
}

const std::vector<VgaOperation>& OperationRecorder::stop()
{
    // The destructor calls stop() too, so the flag keeps the log from being stopped and trimmed
    // twice.
    if (!stopped_) {
        stopped_ = true;
        const bool overflowed = operationLogOverflowed();
        entries_.resize(stopOperationLog());
        EXPECT_FALSE(overflowed) << "the operation log overflowed";
    }
    return entries_;
}

std::vector<ByteStore> byteStores(const std::vector<VgaOperation>& log)
{
    std::vector<ByteStore> stores;
    for (const VgaOperation& op : log) {
        const auto low = static_cast<uint8_t>(op.value);
        const auto high = static_cast<uint8_t>(op.value >> 8);
        switch (op.kind) {
        case VgaOperationKind::storeByte: stores.push_back({op.address, low, op.mapMask}); break;
        case VgaOperationKind::storeWord:
            stores.push_back({op.address, low, op.mapMask});
            stores.push_back({static_cast<uint16_t>(op.address + 1), high, op.mapMask});
            break;
        case VgaOperationKind::fillWords:
            for (uint32_t n = 0; n < op.count; ++n) {
                const auto offset = static_cast<uint16_t>(op.address + 2 * n);
                stores.push_back({offset, low, op.mapMask});
                stores.push_back({static_cast<uint16_t>(offset + 1), high, op.mapMask});
            }
            break;
        default: break;
        }
    }
    return stores;
}

uint8_t pagePixel(uint16_t page, int x, int y)
{
    return readPlaneByte(x & 3, static_cast<uint16_t>(page + y * 80 + (x >> 2)));
}

void setMapMask(uint8_t mask)
{
    writePortWord(sequencerIndex, static_cast<uint16_t>(mask << 8 | 0x02));
}

uint32_t referenceRoot(uint32_t n)
{
    auto r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n) {
        --r;
    }
    while ((r + 1) * (r + 1) <= n) {
        ++r;
    }
    const uint64_t next = r + 1;
    // n = 3 has r = 1 and next = 2, and 2 * 2 = 3 + 1 gives 2; n = 0 stays 0, since next is 1. The
    // 64-bit sum keeps n = 0xFFFFFFFF from wrapping, giving 65536.
    if (next >= 2 && next * next == uint64_t{n} + 1) {
        return static_cast<uint32_t>(next);
    }
    return static_cast<uint32_t>(r);
}

void PrintTo(const Point3& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

void PrintTo(const Vector3& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

void PrintTo(const ByteStore& store, std::ostream* os)
{
    char text[48];
    std::snprintf(text, sizeof text, "[0x%04x] = 0x%02x under 0x%02x", store.offset, store.value,
                  store.mapMask);
    *os << text;
}
