#pragma once

#include <stdint.h>

// The program segment prefix, which DOS puts in the 256 bytes below a .COM
// image: the command tail is a length byte at 0x80 and the text after it,
// ended by a CR. The linker script places these names.
extern "C" const uint8_t commandTailLength;
extern "C" const char commandTail[];

// The command tail read as one unsigned decimal number, spaces around it
// skipped; `fallback` when it holds none.
uint32_t readCommandNumber(uint32_t fallback);

// For a test build's keyboard test, called once a pass: true from the end
// of pass N on, N the command tail's number (1 without one).
bool isCommandPassReached();
