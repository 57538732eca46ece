#pragma once

#include <stdint.h>

// The span filler's Map Mask words, each as the one 16-bit port write that
// sets it: the mask in the high byte for the data port, the register's index
// in the low byte for the index port. fill_span.cpp defines them all; every
// filler of spans (the 386 fillHalfTriangle of the DOS build, the plain
// benchmark) takes its planes from these tables, so that no two rules can
// drift apart.

// The two tables that say which planes a partial byte takes. The DOS build's
// 386 fillHalfTriangle indexes them by name, hence C linkage.
extern "C" {

// The planes from plane p up to plane 3, by p: a run's first byte when the
// run goes on beyond it.
extern const uint16_t mapMaskFromPlane[4];

// The planes from plane 0 up to plane k, by k: a run's last byte when the
// run ends at plane k.
extern const uint16_t mapMaskUpToPlane[4];
}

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
