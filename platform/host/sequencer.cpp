/*
 * Clears the sequencer, keeping planeWriteMask in step with Map Mask, and reads registers back.
 */
#include "host/sequencer.h"

void resetSequencer(Sequencer& sequencer)
{
    sequencer = Sequencer{};
    sequencer.planeWriteMask = spreadPlaneMasks.bits[0];
}

uint8_t readSequencerData(const Sequencer& sequencer)
{
    return readSelectedRegister(sequencer.registers, sequencer.index, Sequencer::indexMask);
}
