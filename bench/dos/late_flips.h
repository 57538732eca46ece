#pragma once

#include <stdint.h>

// The passes whose page flip came after the retrace had begun, counted by
// the paced benchmark's retrace wait (flip_check_retrace.cpp) and reported
// by the benchmark's keyboard, which sets it to 0 when the measured time
// starts. The unpaced build never counts one.
extern uint32_t lateFlips;
