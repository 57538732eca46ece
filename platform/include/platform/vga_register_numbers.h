#pragma once

// The VGA numbers that hand-written 386 code uses too, as plain macros: a .S
// file goes through the C preprocessor but cannot read a constexpr, so
// these are their one home, and vga_registers.h gives them their C++ names.

// The sequencer's index port; a 16-bit write there sends the high byte on
// to the data port at the next address.
#define VGA_SEQUENCER_INDEX_PORT 0x3C4

// The sequencer's Map Mask register, which picks the planes that a store
// into the 0xA000 window reaches.
#define VGA_SEQUENCER_MAP_MASK 0x02
