#pragma once

#include <stdint.h>

// The Map Mask words of a span's partial bytes, each the 16-bit port word
// with the mask in the high byte and the register's index in the low byte.
// They are declared here, not kept inside fillSpan, so that every filler of
// spans takes its planes from the one table.

// A run's first byte when the run starts at plane p (1 to 3) and has `count`
// pixels (1 to 3, or 4 for four or more): planes p upward, cut at plane 3,
// as the Map Mask word and the pixels that byte takes. Row 0 and column 0
// are zero: a run from plane 0 has no partial first byte.
struct FirstByte {
    uint16_t mapMask;
    uint16_t pixels;
};

extern const FirstByte firstBytes[4][5];

// The last byte's Map Mask word by the pixels left over (1 to 3): planes 0
// up to count - 1. Entry 0 is zero: nothing is left over.
extern const uint16_t lastByteMapMask[4];
