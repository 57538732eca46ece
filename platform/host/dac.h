#pragma once

#include <stdint.h>

// The DAC holds 256 entries of red, green and blue, 6 bits each. Writing an
// index to 0x3C8 (write) or 0x3C7 (read) starts a transfer at that entry;
// 0x3C9 then takes or gives the three components in turn, after which the
// index moves to the next entry.
struct Dac {
    static constexpr uint8_t stateReading = 0x03;
    static constexpr uint8_t stateWriting = 0x00;

    uint8_t entries[256][3];
    uint8_t writeIndex;
    uint8_t writeComponent;
    uint8_t pendingWrite[3];
    uint8_t readIndex;
    uint8_t readComponent;
    uint8_t state; // what a read of 0x3C7 reports: the last transfer started
};

void resetDac(Dac& dac);
void writeDacWriteIndex(Dac& dac, uint8_t value);
void writeDacReadIndex(Dac& dac, uint8_t value);
void writeDacData(Dac& dac, uint8_t value);
uint8_t readDacData(Dac& dac);
