#pragma once

#include <stdint.h>

#include "platform/host/graphics_controller.h"
#include "platform/host/sequencer.h"

// Four 64 KiB planes, kept interleaved: cell a holds byte a of plane p in
// its byte p (bits 8p to 8p + 7). A store under a map mask is then one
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

// The CPU's view through the 0xA000 window: a store and a load of one byte,
// mapped onto the planes as the sequencer's memory mode says.
void storeWindowByte(VideoMemory& memory, const Sequencer& sequencer, uint16_t offset, uint8_t value);
uint8_t loadWindowByte(const VideoMemory& memory, const Sequencer& sequencer,
                       const GraphicsController& graphics, uint16_t offset);
