// NOOUTPUT.COM: run DODECA.COM with standard output closed, so that DOS
// refuses the banner, and exit with its return code.

#include <stdint.h>

namespace {

// Interrupt 21h function 4Bh's parameter block: the environment (0, the
// parent's), the command tail and the two FCBs, as offset:segment pairs.
struct ExecParameters {
    uint16_t environment;
    uint16_t tailOffset, tailSegment;
    uint16_t firstFcbOffset, firstFcbSegment;
    uint16_t secondFcbOffset, secondFcbSegment;
} __attribute__((packed));

const char programName[] = "DODECA.COM";
const char emptyTail[2] = {0, '\r'};
ExecParameters parameters;

uint8_t runWithoutOutput()
{
    uint16_t segment;
    asm volatile("movw %%cs, %0" : "=r"(segment));
    const uint16_t tail = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(emptyTail));
    // The FCBs of this program's own prefix, which DOS filled from an empty
    // command line.
    parameters = {0, tail, segment, 0x5C, segment, 0x6C, segment};

    uint16_t ax;
    // A .COM program owns all memory: keep its 64 KiB (4096 paragraphs) and
    // give the rest back for the child.
    asm volatile("movb $0x4A, %%ah\n\t"
                 "int $0x21"
                 : "=a"(ax)
                 : "b"(static_cast<uint16_t>(0x1000))
                 : "cc", "memory");
    // Close handle 1: the child inherits the handle table, slot 1 unused.
    asm volatile("movb $0x3E, %%ah\n\t"
                 "int $0x21"
                 : "=a"(ax)
                 : "b"(static_cast<uint16_t>(1))
                 : "cc", "memory");
    // Load and execute. DOS keeps SS:SP for the parent but not the other
    // registers, so DS and ES are set again from CS afterwards.
    const char* name = programName;
    ExecParameters* block = &parameters;
    asm volatile("pushl %%ebp\n\t"
                 "movw $0x4B00, %%ax\n\t"
                 "int $0x21\n\t"
                 "popl %%ebp\n\t"
                 "movw %%cs, %%ax\n\t"
                 "movw %%ax, %%ds\n\t"
                 "movw %%ax, %%es\n\t"
                 "cld"
                 : "=a"(ax), "+d"(name), "+b"(block)
                 :
                 : "ecx", "esi", "edi", "cc", "memory");
    // Function 4Dh: AL is the child's return code.
    asm volatile("movb $0x4D, %%ah\n\t"
                 "int $0x21"
                 : "=a"(ax)
                 :
                 : "cc", "memory");
    return static_cast<uint8_t>(ax);
}

} // namespace

extern "C" __attribute__((naked, noreturn, section(".startup"))) void start()
{
    asm volatile("cld\n\t"
                 "movzwl %%sp, %%esp\n\t"
                 "calll %P0\n\t"
                 "movb $0x4C, %%ah\n\t"
                 "int $0x21"
                 :
                 : "i"(runWithoutOutput));
}
