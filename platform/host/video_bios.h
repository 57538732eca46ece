#pragma once

#include <stdint.h>

// Program the sequencer, CRTC and graphics controller as the BIOS does for
// mode 13h or 03h, without touching memory.
void loadModeRegisters(uint8_t mode);
