/*
 * Data bytes step through an entry's three components, with separate positions for writing and
 * reading, so a transfer one way leaves the other's place alone.
 */
#include "host/dac.h"

void resetDac(Dac& dac)
{
    dac = Dac{};
}

void writeDacWriteIndex(Dac& dac, uint8_t value)
{
    dac.writeIndex = value;
    // This drops a half-sent entry: after red and green alone, the next data byte counts as red
    // again.
    dac.writeComponent = 0;
    dac.state = Dac::stateWriting;
}

void writeDacReadIndex(Dac& dac, uint8_t value)
{
    dac.readIndex = value;
    dac.readComponent = 0;
    dac.state = Dac::stateReading;
}

void writeDacData(Dac& dac, uint8_t value)
{
    // The DAC keeps 6 bits a component; the entry changes once all three
    // components have arrived.
    dac.pendingWrite[dac.writeComponent] = value & 0x3F;
    if (++dac.writeComponent < 3) {
        return;
    }
    for (int c = 0; c < 3; ++c) {
        dac.entries[dac.writeIndex][c] = dac.pendingWrite[c];
    }
    dac.writeComponent = 0;
    // The 8-bit index wraps from 255 to 0.
    ++dac.writeIndex;
}

uint8_t readDacData(Dac& dac)
{
    const uint8_t value = dac.entries[dac.readIndex][dac.readComponent];
    if (++dac.readComponent == 3) {
        dac.readComponent = 0;
        ++dac.readIndex;
    }
    return value;
}
