#pragma once

#include <stdint.h>

// A clock of the timer's 1193182 Hz input: the BIOS tick count (advanced by
// the timer interrupt every 65536 input cycles) as the high word, the cycles
// since that tick as the low word. It wraps after about an hour.

// Put counter 0 into rate-generator mode with the same divisor, 65536, so
// that it counts down by one each input cycle (the BIOS's square-wave mode
// counts by two, twice a period) and the interrupt keeps its rate.
void startTimerClock();

// Counter 0 back to the BIOS's square-wave mode.
void stopTimerClock();

uint32_t readTimerClock();
