#pragma once

// These are the adapter operations on the real machine, inline: a port
// write is one out instruction and a store one mov through GS, which the
// start-up left on the 0xA000 window. platform/adapter.h includes this in
// the DOS build instead of declaring calls, so the system's loops hold the
// instructions themselves.

#include <stdint.h>

inline void setVideoMode(uint8_t mode)
{
    // Some video BIOSes do not preserve BP across a mode set, and some
    // return a byte in AL; AH = 00h selects the function.
    uint16_t ax = mode;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp"
                 : "+a"(ax)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
}

inline void writePort(uint16_t port, uint8_t value)
{
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

inline void writePortWord(uint16_t port, uint16_t value)
{
    asm volatile("outw %0, %1" : : "a"(value), "Nd"(port));
}

inline uint8_t readPort(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

// Video memory is not memory the compiler knows of: no "memory" clobber is
// needed, and the volatile statements keep their order with the port writes.

inline void storeVideoByte(uint16_t offset, uint8_t value)
{
    asm volatile("movb %1, %%gs:(%0)" : : "r"(static_cast<uint32_t>(offset)), "q"(value));
}

inline void storeVideoWord(uint16_t offset, uint16_t value)
{
    asm volatile("movw %1, %%gs:(%0)" : : "r"(static_cast<uint32_t>(offset)), "r"(value));
}

inline void fillVideoWords(uint16_t offset, uint16_t value, uint16_t count)
{
    // rep stosw writes through ES:DI only; ES is borrowed from GS and given
    // back, since the compiler's code relies on ES equal to DS. DI wraps at
    // 64 KiB, so a fill of the whole window from 0 ends back at 0.
    asm volatile("pushw %%es\n\t"
                 "pushw %%gs\n\t"
                 "popw %%es\n\t"
                 "rep stosw\n\t"
                 "popw %%es"
                 : "+D"(offset), "+c"(count)
                 : "a"(value)
                 : "cc");
}

inline void fillVideoDwords(uint16_t offset, uint32_t value, uint16_t count)
{
    // As fillVideoWords, with half the iterations for the same bytes: the
    // operand-size prefix makes the store 32-bit, while DI and CX stay the
    // 16-bit registers of a real-mode rep.
    asm volatile("pushw %%es\n\t"
                 "pushw %%gs\n\t"
                 "popw %%es\n\t"
                 "rep stosl\n\t"
                 "popw %%es"
                 : "+D"(offset), "+c"(count)
                 : "a"(value)
                 : "cc");
}

inline uint8_t loadVideoByte(uint16_t offset)
{
    uint8_t value;
    asm volatile("movb %%gs:(%1), %0" : "=q"(value) : "r"(static_cast<uint32_t>(offset)));
    return value;
}
