#include "platform/dos/bench/bios_ticks.h"

uint16_t readBiosTicks()
{
    // FS is free: the compiler never uses it and GS holds the video window.
    // A word read is one bus access, so the timer interrupt cannot split it.
    uint16_t ticks;
    asm volatile("movw $0x0040, %0\n\t"
                 "movw %0, %%fs\n\t"
                 "movw %%fs:0x006C, %0"
                 : "=r"(ticks));
    return ticks;
}
