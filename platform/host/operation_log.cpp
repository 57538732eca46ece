/*
 * Records adapter operations into the caller's array, from startOperationLog until
 * stopOperationLog detaches it.
 */
#include "host/adapter_state.h"
#include "platform/vga_registers.h"

void startOperationLog(VgaOperation* entries, uint32_t capacity)
{
    vgaAdapter.log = entries;
    vgaAdapter.logCapacity = capacity;
    vgaAdapter.logLength = 0;
    vgaAdapter.logOverflowed = false;
}

uint32_t stopOperationLog()
{
    const uint32_t length = vgaAdapter.logLength;
    vgaAdapter.log = nullptr;
    vgaAdapter.logCapacity = 0;
    return length;
}

// Stopping leaves this flag as it was, so it can be read afterwards.
bool operationLogOverflowed()
{
    return vgaAdapter.logOverflowed;
}

void recordOperation(VgaOperationKind kind, uint16_t address, uint16_t value, uint16_t count)
{
    EmulatedVga& vga = vgaAdapter;
    if (vga.logLength == vga.logCapacity) {
        vga.logOverflowed = true;
        return;
    }
    // writePort logs before it decodes, so a Map Mask write is recorded with the mask it replaces.
    vga.log[vga.logLength++] =
        VgaOperation{kind, vga.sequencer.registers[sequencerMapMask], address, value, count};
}
