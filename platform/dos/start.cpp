// This is the start-up of a .COM program. DOS loads the image at offset
// 0x100 of one segment and points CS, DS, ES and SS at it, with SP near its
// top; it does not clear what lies beyond the image, so the BSS is cleared
// here.
//
// DOS gives a .COM the largest free block of memory, but it loads one into
// a block smaller than 64 KiB as well, and DOSBox puts SP at 0xFFFE even
// then. The BSS and the stack at the segment's top would lie beyond the
// block, in memory that is another program's, video memory or none at all,
// so the block is measured before either is touched.

#include "dos/break_handler.h"
#include "platform/console.h"
#include "platform/entry.h"

namespace {

// A run that finds no VGA to draw on ends with this errorlevel.
constexpr int16_t noVgaStatus = 1;

// A run that finds less memory than its segment ends with this errorlevel.
constexpr uint16_t noMemoryStatus = 2;

// The stack starts at offset 0xFFFE, where DOS leaves its zero word, so the
// program needs every paragraph of its segment: the block that DOS gave it
// must reach this far beyond the program segment prefix.
constexpr uint16_t segmentParagraphs = 0x1000;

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
        // Offset 2 of the program segment prefix holds the segment of the
        // first paragraph beyond the block that DOS gave the program; CS is
        // the prefix's own segment.
        "movw 2, %%ax\n\t"
        "movw %%cs, %%dx\n\t"
        "subw %%dx, %%ax\n\t"
        "cmpw %1, %%ax\n\t"
        "jae 1f\n\t"
        // Too little: even the interrupt calls below need a stack, so it
        // moves to the top of the block, which holds at least the image
        // that DOS loaded into it. In the smallest block the stack grows
        // into the image's last bytes, the demo's data, which this run
        // never reads; the line lies here at its start. Function 09h
        // prints up to the '$'.
        "shlw $4, %%ax\n\t"
        "movw %%ax, %%sp\n\t"
        "movb $0x09, %%ah\n\t"
        "movw $2f, %%dx\n\t"
        "int $0x21\n\t"
        "movw %2, %%ax\n\t"
        "int $0x21\n"
        "2:\n\t"
        ".ascii \"DODECA needs 64 KB of free conventional memory.\\r\\n$\"\n"
        "1:\n\t"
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
        : "i"(startProgram), "i"(segmentParagraphs), "i"(0x4C00 | noMemoryStatus));
}
