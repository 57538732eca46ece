// The compiler may turn a copy or clear of a whole record into a call of
// memcpy or memset; with no C library these are the only ones. Each is one
// string instruction, so the compiler cannot turn it back into a call of
// itself. ES equals DS throughout the program.

#include <stddef.h>

extern "C" void* memcpy(void* destination, const void* source, size_t count)
{
    void* d = destination;
    asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
    return destination;
}

extern "C" void* memset(void* destination, int value, size_t count)
{
    void* d = destination;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return destination;
}
