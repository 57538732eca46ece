#pragma once

#include "host/emulated_vga.h"

// The adapter's clock taken from CLOCK_MONOTONIC, counted in dots from the
// moment it was made, and a sleep that waits for a given dot without
// spinning. For a program that a person watches.
VgaClock makeRealtimeClock();
