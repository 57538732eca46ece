#pragma once

#include <stdint.h>

#include "host/indexed_registers.h"
#include "platform/vga_registers.h"

// The sequencer sits at ports 0x3C4 (index) and 0x3C5 (data). Of its
// registers the adapter acts on two: Map Mask (2), the planes a store
// reaches, and Memory Mode (4), how a window offset is mapped onto the
// planes.
struct Sequencer {
    static constexpr uint8_t registerCount = 5;
    // Only the low three index bits are decoded; 5 to 7 name nothing.
    static constexpr uint8_t indexMask = 0x07;

    uint8_t index;
    uint8_t registers[registerCount];
    // This holds Map Mask spread over the four plane bytes of a memory cell:
    // bit p of the mask becomes byte p all ones.
    uint32_t planeWriteMask;
};

// The table spreads each of Map Mask's 16 values over the plane bytes: bit p
// becomes byte p all ones.
struct SpreadPlaneMasks {
    uint32_t bits[16];
};

inline constexpr SpreadPlaneMasks spreadPlaneMasks = [] {
    SpreadPlaneMasks table{};
    for (uint32_t mask = 0; mask < 16; ++mask) {
        for (uint32_t plane = 0; plane < 4; ++plane) {
            if (mask & (1u << plane)) {
                table.bits[mask] |= 0xFFu << (8 * plane);
            }
        }
    }
    return table;
}();

void resetSequencer(Sequencer& sequencer);
uint8_t readSequencerData(const Sequencer& sequencer);

// These are inline, as every span of the frame sets Map Mask through them.
inline void writeSequencerIndex(Sequencer& sequencer, uint8_t value)
{
    sequencer.index = value;
}

inline void writeSequencerData(Sequencer& sequencer, uint8_t value)
{
    uint8_t* const selected = selectedRegister(sequencer.registers, sequencer.index, Sequencer::indexMask);
    if (selected == nullptr) {
        return;
    }
    *selected = value;
    if (selected == &sequencer.registers[sequencerMapMask]) {
        sequencer.planeWriteMask = spreadPlaneMasks.bits[value & 0x0F];
    }
}
