#pragma once

#include <stdint.h>

// The low word of the BIOS timer count at 0040:006C, which the timer
// interrupt advances 18.2065 times a second (1193182 / 65536 Hz).
uint16_t readBiosTicks();
