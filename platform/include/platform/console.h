#pragma once

#include <stdint.h>

// These are the console services of the operating system.

// Return true when a key waits; the key is left unread for whoever reads
// next. On DOS this is also where Ctrl-C and Ctrl-Break end the process.
bool isKeyWaiting();

// Write a line of text to standard output as formatted output does, and
// flush it. The result is the number of characters written, or -1 when the
// output failed.
int16_t printText(const char* text);
