// This is the start-up of a .COM program. DOS loads the image at offset
// 0x100 of one segment and points CS, DS, ES and SS at it, with SP near its
// top; it does not clear what lies beyond the image, so the BSS is cleared
// here.

#include "dos/break_handler.h"
#include "platform/console.h"
#include "platform/entry.h"

namespace {

// A run that finds no VGA to draw on ends with this errorlevel.
constexpr int16_t noVgaStatus = 1;

// Interrupt 10h function 1Ah, subfunction 00h, answers only on a VGA (or a
// later adapter): AL = 1Ah, and in BL the active display, 07h for a VGA
// with a monochrome monitor, 08h with a colour one. An EGA, CGA or
// Hercules BIOS leaves AL as it was.
bool isVgaPresent()
{
    uint16_t ax = 0x1A00;
    uint16_t bx = 0;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "+b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "cc", "memory");
    const uint8_t display = static_cast<uint8_t>(bx);
    return static_cast<uint8_t>(ax) == 0x1A && (display == 0x07 || display == 0x08);
}

// Without a VGA the retrace wait would poll a port that nothing answers, or
// the picture would go nowhere: say so and leave the display as it is.
int16_t startProgram()
{
    if (!isVgaPresent()) {
        printText("DODECA needs a VGA.\n");
        return noVgaStatus;
    }
    installBreakHandler();
    return runDemo();
}

} // namespace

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
        : "i"(startProgram));
}
