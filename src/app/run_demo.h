#pragma once

#include <stdint.h>

#include "platform/entry.h"
#include "vga/palette.h"

// The driver's constants: the solid's radius, which the model is laid out
// with and the Animator's edge tests keep clear of the screen's edges, and
// the background's base colour (its bands are base + 50 down to base + 1,
// in the red ramp).
constexpr int16_t modelRadius = 80;
constexpr uint8_t backgroundBase = rampRed * 64;

// The banner is printed after the return to text mode; it has 35
// characters.
constexpr const char bannerText[] = "3D transformations - by Vorbelkind\n";

// Write the banner to standard output and return its length, or -1 when the
// output failed.
int16_t printBanner();

// runDemo (platform/entry.h) is the whole program: set the display up, spin
// the solid until a key waits, return to text mode and print the banner. Its
// result is printBanner's.
