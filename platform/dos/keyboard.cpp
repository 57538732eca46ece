#include "platform/console.h"

bool isKeyWaiting()
{
    // Check standard input status: AL is 0FFh when a character waits, which
    // stays unread. DOS makes its Ctrl-C / Ctrl-Break check here too.
    uint8_t status;
    asm volatile("movb $0x0B, %%ah\n\t"
                 "int $0x21"
                 : "=a"(status)
                 :
                 : "cc", "memory");
    return status != 0;
}
