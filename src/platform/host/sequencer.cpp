/*
 * Models the emulated sequencer's index and data ports: the index written last picks the register
 * that data writes and reads reach. A Map Mask write also refreshes planeWriteMask, keeping the
 * two in step.
 */
#include "platform/host/sequencer.h"

namespace {

uint32_t spreadPlaneMask(uint8_t mask)
{
    uint32_t bits = 0;
    for (int plane = 0; plane < 4; ++plane) {
        if (mask & (1u << plane)) {
            // Mask 0x05 selects planes 0 and 2 and gives 0x00FF00FF.
            bits |= 0xFFu << (8 * plane);
        }
    }
    return bits;
}

} // namespace

void resetSequencer(Sequencer& sequencer)
{
    sequencer = Sequencer{};
    sequencer.planeWriteMask = spreadPlaneMask(0);
}

void writeSequencerIndex(Sequencer& sequencer, uint8_t value)
{
    sequencer.index = value;
}

void writeSequencerData(Sequencer& sequencer, uint8_t value)
{
    // Only the low three index bits are decoded; indices 5 to 7 name nothing.
    const uint8_t index = sequencer.index & 0x07;
    if (index >= Sequencer::registerCount) {
        return;
    }
    sequencer.registers[index] = value;
    if (index == Sequencer::mapMask) {
        // The upper four bits stay readable in the register but select no plane.
        sequencer.planeWriteMask = spreadPlaneMask(value & 0x0F);
    }
}

uint8_t readSequencerData(const Sequencer& sequencer)
{
    const uint8_t index = sequencer.index & 0x07;
    return index < Sequencer::registerCount ? sequencer.registers[index] : 0xFF;
}
