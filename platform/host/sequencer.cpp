#include "host/sequencer.h"

void resetSequencer(Sequencer& sequencer)
{
    sequencer = Sequencer{};
    sequencer.planeWriteMask = spreadPlaneMasks.bits[0];
}

uint8_t readSequencerData(const Sequencer& sequencer)
{
    const uint8_t index = sequencer.index & 0x07;
    return index < Sequencer::registerCount ? sequencer.registers[index] : 0xFF;
}
