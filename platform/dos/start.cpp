// The start-up of a .COM program. DOS loads the image at offset 0x100 of one
// segment and points CS, DS, ES and SS at it, with SP near its top; it does
// not clear what lies beyond the image, so the BSS is cleared here.

#include "platform/entry.h"

extern "C" __attribute__((naked, noreturn, section(".startup"))) void start()
{
    asm volatile(
        // The compiler's code assumes the direction flag clear and addresses
        // the stack through ESP: its upper half must be 0.
        "cld\n\t"
        "movzwl %%sp, %%esp\n\t"
        // bssStart and bssEnd come from the linker script.
        "movw $bssStart, %%di\n\t"
        "movw $bssEnd, %%cx\n\t"
        "subw %%di, %%cx\n\t"
        "xorb %%al, %%al\n\t"
        "rep stosb\n\t"
        // GS stays on the video window for the whole run; the compiler never
        // touches FS or GS.
        "movw $0xA000, %%ax\n\t"
        "movw %%ax, %%gs\n\t"
        "calll %P0\n\t"
        // Terminate with a return code: AL is the low 8 bits of the result.
        "movb $0x4C, %%ah\n\t"
        "int $0x21\n\t"
        :
        : "i"(runDemo));
}
