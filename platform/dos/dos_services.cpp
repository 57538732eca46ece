/*
 * Each call puts its function number in AH and its arguments in the registers DOS expects, then
 * raises interrupt 21h.
 */
#include "dos/dos_services.h"

// DOS sets the carry flag on an error and then leaves an error code in AX.

int32_t writeHandle(uint16_t handle, const void* data, uint16_t length)
{
    uint16_t result;
    bool failed;
    asm volatile("movb $0x40, %%ah\n\t"
                 "int $0x21"
                 : "=a"(result), "=@ccc"(failed)
                 : "b"(handle), "c"(length), "d"(data)
                 : "memory");
    // The 32-bit return type keeps a full count of 65535 apart from the -1 of an error.
    return failed ? -1 : result;
}

int32_t createFile(const char* name)
{
    uint16_t result;
    bool failed;
    asm volatile("movb $0x3C, %%ah\n\t"
                 "int $0x21"
                 : "=a"(result), "=@ccc"(failed)
                 : "c"(static_cast<uint16_t>(0)), "d"(name)
                 : "memory");
    return failed ? -1 : result;
}

void closeHandle(uint16_t handle)
{
    // DOS may change AX, so it is declared as an output although nothing reads it.
    uint16_t ignored;
    asm volatile("movb $0x3E, %%ah\n\t"
                 "int $0x21"
                 : "=a"(ignored)
                 : "b"(handle)
                 : "cc", "memory");
}
