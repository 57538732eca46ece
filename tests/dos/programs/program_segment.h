#pragma once

#include <stdint.h>

// The program segment prefix, which DOS puts in the 256 bytes below a .COM
// image: the command tail is a length byte at 0x80 and the text after it,
// ended by a CR. The linker script places these names.
extern "C" const uint8_t commandTailLength;
extern "C" const char commandTail[];

// The unsigned decimal numbers of the command tail, in order, whatever
// separates them: the first `capacity` of them go to `values`, and the
// result is how many the tail holds.
uint8_t readCommandNumbers(uint32_t* values, uint8_t capacity);

// The command tail's first number; `fallback` when it holds none.
uint32_t readCommandNumber(uint32_t fallback);

// For a test build's keyboard test, called once a pass: true from the end
// of pass N on, N the command tail's number (1 without one).
bool isCommandPassReached();
