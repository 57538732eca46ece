#pragma once

#include "host/emulated_vga.h"

// This is the one emulated adapter, which the files that model its parts
// share.
extern EmulatedVga vgaAdapter;

// Recording is cold: it is kept out of the stores and port writes so that
// they stay small enough to inline into the system's loops.
[[gnu::cold, gnu::noinline]] void recordOperation(VgaOperationKind kind, uint16_t address, uint16_t value,
                                                  uint16_t count);

// Every adapter operation passes here: with no log, it costs one test.
inline void logOperation(VgaOperationKind kind, uint16_t address, uint16_t value, uint16_t count)
{
    if (vgaAdapter.log != nullptr) {
        recordOperation(kind, address, value, count);
    }
}

// Any access but a status read ends a poll of input status 1.
inline void noteAccess()
{
    vgaAdapter.statusPolled = false;
}
