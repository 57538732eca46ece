#pragma once

#include <stdint.h>

// What the terminal says of itself comes on standard input, among the keys.
// These functions tell the two apart: an answer is a sequence that no key
// makes (a private CSI ending in c or S, the window size CSI 4;H;W t, an
// APC of the graphics protocol); every other byte is a key, kept in order.

struct TerminalReplies {
    // The primary device attributes (DA1) answered so far. Every terminal
    // answers them, and after every query sent before them.
    uint32_t deviceAttributes = 0;
    bool sixel = false;           // the last DA1 listed 4, sixel graphics
    bool kittyGraphics = false;   // the graphics query was answered OK
    uint16_t colourRegisters = 0; // sixel colour registers; 0 when not said
    uint16_t sixelWidth = 0;      // the largest sixel picture; 0 when not said
    uint16_t sixelHeight = 0;
    uint16_t windowWidth = 0; // the text area in pixels; 0 when not said
    uint16_t windowHeight = 0;
};

// The keys read and not yet given back, up to what the tty's input holds.
struct HeldKeys {
    uint8_t bytes[4096];
    uint32_t count = 0;
};

struct ReplyScanner {
    TerminalReplies replies;
    // The start of a sequence that may still become an answer.
    uint8_t pending[256];
    uint32_t pendingCount = 0;
};

// Take `count` bytes read from standard input: answers go into
// `scanner.replies`, keys into `keys`. A sequence cut off at the end is
// held until more comes.
void scanTerminalInput(ReplyScanner& scanner, const uint8_t* bytes, uint32_t count, HeldKeys& keys);

// Give up on the sequence held, when nothing followed it for a while: an
// Escape key alone looks like the start of an answer.
void releasePendingInput(ReplyScanner& scanner, HeldKeys& keys);
