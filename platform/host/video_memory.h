#pragma once

#include <stdint.h>

#include "host/graphics_controller.h"
#include "host/sequencer.h"
#include "platform/vga_registers.h"

// The four 64 KiB planes are kept interleaved: cell a holds byte a of plane p
// in its byte p (bits 8p to 8p + 7). A store under a map mask is then one
// masked write of a cell, and the unchained scan-out reads cells in order.
struct VideoMemory {
    static constexpr uint32_t cellCount = 0x10000;

    uint32_t cells[cellCount];
};

constexpr uint8_t planeByte(uint32_t cell, int plane)
{
    return static_cast<uint8_t>(cell >> (8 * plane));
}

void clearVideoMemory(VideoMemory& memory);

// These give the CPU's view through the 0xA000 window: a store and a load of
// one byte, mapped onto the planes as the sequencer's memory mode says. They
// are out of line, as the frame's stores take the unchained paths below.
[[gnu::noinline]] void storeWindowByte(VideoMemory& memory, const Sequencer& sequencer, uint16_t offset,
                                       uint8_t value);
uint8_t loadWindowByte(const VideoMemory& memory, const Sequencer& sequencer,
                       const GraphicsController& graphics, uint16_t offset);

// With chain 4 and odd/even both off (the demo's unchained mode) an offset
// names its own cell in every plane: the store rule then needs no mapping,
// and these are the paths that the frame's stores take.
inline bool isUnchained(const Sequencer& sequencer)
{
    const uint8_t mode = sequencer.registers[sequencerMemoryMode];
    return (mode & (memoryModeChain4 | memoryModeOddEvenOff)) == memoryModeOddEvenOff;
}

inline void storeUnchainedByte(VideoMemory& memory, uint32_t planeMask, uint16_t offset, uint8_t value)
{
    uint32_t& cell = memory.cells[offset];
    cell = (cell & ~planeMask) | (value * 0x01010101u & planeMask);
}

struct CellQuad {
    uint32_t cells[4];
};

// Set `cells` cells from `cell`, every byte to `value`.
void fillCellBytes(uint32_t* cell, uint8_t value, uint32_t cells);

// Store `count` words from `offset` upward, unchained; they must not pass the
// end of the window. With all planes enabled and equal bytes this is a plain
// fill of the cells.
inline void fillUnchainedWords(VideoMemory& memory, uint32_t planeMask, uint16_t offset, uint16_t value,
                               uint16_t count)
{
    const uint32_t low = static_cast<uint8_t>(value) * 0x01010101u;
    const uint32_t high = static_cast<uint8_t>(value >> 8) * 0x01010101u;
    uint32_t* cell = memory.cells + offset;
    if (planeMask == 0xFFFFFFFFu && low == high) {
        // Every byte of every cell is the same: a memset does it once it is
        // long enough to pay for the call (a background band is). A span's
        // middle is a few words, stored 16 bytes at a time, the last store
        // overlapping its neighbour, so that the length costs one loop and
        // no chain of tests.
        if (count >= 16) {
            fillCellBytes(cell, static_cast<uint8_t>(value), 2u * count);
            return;
        }
        const CellQuad quad = {low, low, low, low};
        if (count < 2) {
            if (count == 1) {
                __builtin_memcpy(cell, &quad, 8);
            }
            return;
        }
        uint32_t* const last = cell + 2u * count - 4;
        for (; cell < last; cell += 4) {
            __builtin_memcpy(cell, &quad, 16);
        }
        __builtin_memcpy(last, &quad, 16);
        return;
    }
    for (uint16_t n = 0; n < count; ++n, cell += 2) {
        cell[0] = (cell[0] & ~planeMask) | (low & planeMask);
        cell[1] = (cell[1] & ~planeMask) | (high & planeMask);
    }
}
