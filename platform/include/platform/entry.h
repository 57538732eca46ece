#pragma once

#include <stdint.h>

// runDemo is the program's entry point: the platform's start-up calls it
// with nothing, and the low 8 bits of its result become the process's exit
// status. The system's driver defines it.
int16_t runDemo();
