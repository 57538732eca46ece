// The keyboard of a test build: at the end of pass N (the number on the
// command line, 1 without one) it raises the break, interrupt 23h, as DOS
// does when its console status check finds Ctrl-C or Ctrl-Break, which
// DOSBox's check never does, and takes the handler's answer as DOS does: a
// far return with the carry set means "end the program", which is done here
// through function 4Ch with errorlevel 3, the test build's own; anything
// else means "go on".

#include "platform/console.h"
#include "program_segment.h"

bool isKeyWaiting()
{
    if (!isCommandPassReached()) {
        return false;
    }
    // The carry as the handler returns it decides; a far return leaves the
    // flags of the interrupt on the stack, which are dropped.
    asm volatile("movw %%sp, %%bx\n\t"
                 "int $0x23\n\t"
                 "jnc 1f\n\t"
                 "cmpw %%sp, %%bx\n\t"
                 "je 1f\n\t"
                 "movw $0x4C03, %%ax\n\t"
                 "int $0x21\n"
                 "1:\n\t"
                 "movw %%bx, %%sp"
                 :
                 :
                 : "eax", "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
    return false;
}
