#pragma once

#include <stdint.h>

// The key that ends the run is left on standard input when it is printable,
// as a DOS prompt would show it, and for the shell to read. A control
// character or an escape sequence (an arrow or a function key, Alt with a
// key) is taken away: the shell would read Ctrl-D as the end of its input,
// Enter as a command, an arrow as a recall of its history.

struct EndingKey {
    // The bytes that the key takes from the start of the input: 0 for a
    // printable key, which is left where it is.
    uint32_t length;
    // False when the bytes end inside an escape sequence, whose rest may
    // still be on its way; `length` is then all of them.
    bool complete;
    bool operator==(const EndingKey&) const = default;
};

// Find the first key of the `count` bytes waiting at `bytes`.
EndingKey findEndingKey(const uint8_t* bytes, uint32_t count);
