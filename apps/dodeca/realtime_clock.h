#pragma once

#include "host/emulated_vga.h"

// Make the adapter's clock from CLOCK_MONOTONIC, counted in dots from the
// moment it was made, with a sleep that waits for a given dot without
// spinning. It is for a program that a person watches.
VgaClock makeRealtimeClock();
