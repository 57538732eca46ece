# The loader's start: the boot sector has read the loader and the
# program's image and jumps here, to LOADER_SEGMENT:0000. The loader makes
# what DOS makes for a .COM before it starts one: the program segment
# prefix and the interrupt vectors through which the program reaches DOS's
# functions (dos_functions.S). The program's own processor is a 386; up to
# the check for one, only 8086 instructions run, which the assembler holds
# this code to.

#include "boot_layout.h"
#include "loader.h"

// The compiler's predefined i386 macro would rename the architecture.
#undef i386

        .code16
        .arch   i8086
        .section .loaderStart, "ax"
        .globl  loaderStart
loaderStart:
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld
        call    hasProcessor386
        jnc     startProgram
        movw    $END_NO_386 << 8, %ax
        jmp     endRun

# CF is clear on a 386 or later. An 8086 or 80186 holds the top four bits
# of FLAGS set whatever is written to them, a 286 in real mode holds them
# clear; a 386 keeps what is written to bits 12 to 14.
hasProcessor386:
        pushf
        pushf
        popw    %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      1f
        orw     $0x7000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        testw   $0x7000, %ax
        jz      1f
        popf
        clc
        ret
1:      popf
        stc
        ret

        .text
        .arch   i386
startProgram:
        # The program segment prefix, zero but for what the program may
        # read: int 20h at its start, which a near return to offset 0 ends
        # the program with; at offset 2 the segment beyond the memory the
        # program may use, all of conventional memory; an empty command
        # tail (length 0, then CR).
        movw    $PROGRAM_SEGMENT, %ax
        movw    %ax, %es
        xorw    %di, %di
        movw    $256 / 2, %cx
        xorw    %ax, %ax
        rep stosw
        movw    $0x20CD, %es:0
        int     $0x12
        shlw    $6, %ax
        cmpw    $0xA000, %ax
        jbe     1f
        movw    $0xA000, %ax
1:      movw    %ax, %es:2
        movw    $0x0D00, %es:0x80
        # DOS's stack for a .COM: SP at FFFEh, where it leaves a zero word,
        # so that a near return from the start also reaches the int 20h.
        movw    $0, %es:0xFFFE

        xorw    %ax, %ax
        movw    %ax, %es
        cli
        movw    $terminateProgram, %es:0x20 * 4
        movw    %cs, %es:0x20 * 4 + 2
        movw    $dosFunctions, %es:0x21 * 4
        movw    %cs, %es:0x21 * 4 + 2
        movw    $onBreakKey, %es:0x1B * 4
        movw    %cs, %es:0x1B * 4 + 2
        movw    $endOnBreak, %es:0x23 * 4
        movw    %cs, %es:0x23 * 4 + 2
        movw    $PROGRAM_SEGMENT, %ax
        movw    %ax, %ss
        movw    $0xFFFE, %sp
        sti
        movw    %ax, %ds
        movw    %ax, %es
        xorl    %eax, %eax
        xorl    %ebx, %ebx
        xorl    %ecx, %ecx
        xorl    %edx, %edx
        xorl    %esi, %esi
        xorl    %edi, %edi
        xorl    %ebp, %ebp
        ljmp    $PROGRAM_SEGMENT, $0x100
