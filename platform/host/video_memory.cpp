#include "host/video_memory.h"

#include <cstring>

void clearVideoMemory(VideoMemory& memory)
{
    for (uint32_t& cell : memory.cells) {
        cell = 0;
    }
}

namespace {

struct CellTarget {
    uint16_t cell;
    uint32_t planes; // byte p all ones when plane p is addressed
};

// Chain 4: the offset's two low bits pick the plane, and the cell is the
// offset with those bits cleared, so pixel n of mode 13h sits in plane
// n & 3. Odd/even: bit 0 picks planes 1 and 3 or 0 and 2. Otherwise every
// plane is addressed at the offset itself.
CellTarget mapWindowOffset(const Sequencer& sequencer, uint16_t offset)
{
    const uint8_t mode = sequencer.registers[sequencerMemoryMode];
    if (mode & memoryModeChain4) {
        return {static_cast<uint16_t>(offset & ~3u), 0xFFu << (8 * (offset & 3))};
    }
    if (!(mode & memoryModeOddEvenOff)) {
        return {static_cast<uint16_t>(offset & ~1u), (offset & 1) ? 0xFF00FF00u : 0x00FF00FFu};
    }
    return {offset, 0xFFFFFFFFu};
}

} // namespace

void storeWindowByte(VideoMemory& memory, const Sequencer& sequencer, uint16_t offset, uint8_t value)
{
    const CellTarget target = mapWindowOffset(sequencer, offset);
    const uint32_t mask = target.planes & sequencer.planeWriteMask;
    uint32_t& cell = memory.cells[target.cell];
    cell = (cell & ~mask) | (value * 0x01010101u & mask);
}

uint8_t loadWindowByte(const VideoMemory& memory, const Sequencer& sequencer,
                       const GraphicsController& graphics, uint16_t offset)
{
    const uint8_t mode = sequencer.registers[sequencerMemoryMode];
    if (mode & memoryModeChain4) {
        return planeByte(memory.cells[offset & ~3u], offset & 3);
    }
    const uint8_t readMap = graphics.registers[graphicsReadMapSelect] & 0x03;
    if (!(mode & memoryModeOddEvenOff)) {
        return planeByte(memory.cells[offset & ~1u], (readMap & 2) | (offset & 1));
    }
    return planeByte(memory.cells[offset], readMap);
}

// This is kept out of line: inlined, the compiler may expand the memset as a
// rep stos, which is half the speed of the C library's for a background.
[[gnu::noinline]] void fillCellBytes(uint32_t* cell, uint8_t value, uint32_t cells)
{
    std::memset(cell, value, 4u * cells);
}
