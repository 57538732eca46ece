#pragma once

#include <cstdint>
#include <vector>

#include "host/emulated_vga.h"

// Put the system's statics and the emulated adapter back to how a fresh
// program finds them.
void resetProgramState();

// Records every adapter operation while alive.
class OperationRecorder {
public:
    explicit OperationRecorder(uint32_t capacity = 1u << 20);
    ~OperationRecorder();
    // Stop recording and return what was recorded.
    const std::vector<VgaOperation>& stop();

private:
    std::vector<VgaOperation> entries_;
    bool stopped_ = false;
};

// One byte reaching video memory, with the Map Mask it was stored under.
struct ByteStore {
    uint16_t offset;
    uint8_t value;
    uint8_t mapMask;
    bool operator==(const ByteStore&) const = default;
};

// The byte stores of a log, in order, with word stores and word runs taken
// apart into their bytes.
std::vector<ByteStore> byteStores(const std::vector<VgaOperation>& log);

// Pixel (x, y) of the page at `page`, read from the planes.
uint8_t pagePixel(uint16_t page, int x, int y);
