#pragma once

#include <stdint.h>

// These operations are the only way the system reaches the display adapter.
// A DOS build reaches the real VGA and video BIOS, through inline
// instructions; a host build drives an emulated adapter, through calls. Each
// build has exactly one implementation.

#if defined(DODECA_DOS)
#include "dos/adapter.h"
#else

// Video BIOS, interrupt 10h function 00h: set a video mode (13h or 03h).
void setVideoMode(uint8_t mode);

// Write and read ports. A 16-bit write sends the low byte to `port` and the
// high byte to port + 1: an index and its data register in one access.
void writePort(uint16_t port, uint8_t value);
void writePortWord(uint16_t port, uint16_t value);
uint8_t readPort(uint16_t port);

// Store at an offset of the 64 KiB window at segment 0xA000. A word is two
// bytes, the low one at `offset`.
void storeVideoByte(uint16_t offset, uint8_t value);
void storeVideoWord(uint16_t offset, uint16_t value);

// Store `count` equal words at ascending offsets from `offset` (a rep stosw).
void fillVideoWords(uint16_t offset, uint16_t value, uint16_t count);

// Store `count` equal double words at ascending offsets from `offset` (a rep
// stosd). On a 386SX, or through any VGA on a 16-bit bus, each double word
// reaches the card as two word writes at ascending offsets, the low word
// first: the card sees the stores that a fill of words would make.
void fillVideoDwords(uint16_t offset, uint32_t value, uint16_t count);

// Load a byte of the window as the graphics controller's read map select
// gives it (unchained), or as chain 4 maps it. The demo never reads video
// memory; its tools and checks read the planes back through this.
uint8_t loadVideoByte(uint16_t offset);

#endif
