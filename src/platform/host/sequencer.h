#pragma once

#include <stdint.h>

// Sequencer, ports 0x3C4 (index) and 0x3C5 (data). Of its registers the
// adapter acts on two: Map Mask (2), the planes a store reaches, and Memory
// Mode (4), how a window offset is mapped onto the planes.
struct Sequencer {
    static constexpr uint8_t registerCount = 5;
    static constexpr uint8_t mapMask = 0x02;
    static constexpr uint8_t memoryMode = 0x04;
    static constexpr uint8_t memoryModeOddEvenOff = 0x04;
    static constexpr uint8_t memoryModeChain4 = 0x08;

    uint8_t index;
    uint8_t registers[registerCount];
    // Map Mask spread over the four plane bytes of a memory cell: bit p of
    // the mask becomes byte p all ones.
    uint32_t planeWriteMask;
};

void resetSequencer(Sequencer& sequencer);
void writeSequencerIndex(Sequencer& sequencer, uint8_t value);
void writeSequencerData(Sequencer& sequencer, uint8_t value);
uint8_t readSequencerData(const Sequencer& sequencer);
