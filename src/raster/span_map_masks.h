#pragma once

#include <stdint.h>

// The span filler's Map Mask words by plane, each as the one 16-bit port
// write that sets it: the mask in the high byte for the data port, the
// register's index in the low byte for the index port. fill_span.cpp
// defines them and makes its lookups by plane and count from them; the DOS
// build's 386 fillHalfTriangle indexes them by name, hence C linkage.
extern "C" {

// The planes from plane p up to plane 3, by p: a run's first byte when the
// run goes on beyond it.
extern const uint16_t mapMaskFromPlane[4];

// The planes from plane 0 up to plane k, by k: a run's last byte when the
// run ends at plane k.
extern const uint16_t mapMaskUpToPlane[4];
}
