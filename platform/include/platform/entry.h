#pragma once

#include <stdint.h>

// The program's entry point, which the platform's start-up calls with
// nothing and whose result's low 8 bits become the process's exit status.
// The system's driver defines it.
int16_t runDemo();
