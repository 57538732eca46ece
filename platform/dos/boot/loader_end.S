# The end of a run, whichever way it came: the screen in a text mode, below
# what the program printed a line saying how the run ended, and on a key
# the machine starts again. 8086 code, as the processor check ends
# here too.

#include "loader.h"

        .code16
        .arch   i8086
        .text

# AH is the way the run ended (loader.h), AL its errorlevel or the missing
# function. The program's stack and segments are left behind.
        .globl  endRun
endRun:
        cli
        xorw    %bx, %bx
        movw    %bx, %ss
        movw    $0x7C00, %sp
        sti
        movw    %cs, %bx
        movw    %bx, %ds
        movw    %bx, %es
        cld
        pushw   %ax

        # A run that ends in a graphics mode (a missing function) would
        # leave its line unseen. The program's own mode sets are the BIOS's
        # 13h, which is what the BIOS reports of its unchained form too.
        movb    $0x0F, %ah
        int     $0x10
        cmpb    $0x03, %al
        je      1f
        cmpb    $0x07, %al
        je      1f
        movw    $0x0003, %ax
        int     $0x10
1:
        # The line goes under what the program printed: on a line of its
        # own unless the cursor is at the start of one.
        movb    $0x03, %ah
        xorb    %bh, %bh
        int     $0x10
        testb   %dl, %dl
        jz      2f
        movw    $lineEnd, %si
        call    printString
2:
        popw    %ax
        cmpb    $END_EXIT, %ah
        jne     3f
        movw    $errorlevelText, %si
        call    printString
        call    printDecimal
        movw    $commaText, %si
        call    printString
        jmp     restartOnKey
3:      cmpb    $END_BREAK, %ah
        jne     4f
        movw    $breakText, %si
        call    printString
        jmp     restartOnKey
4:      cmpb    $END_MISSING, %ah
        jne     5f
        movw    $missingText, %si
        call    printString
        call    printHexByte
        movw    $missingEndText, %si
        call    printString
        jmp     restartOnKey
5:      movw    $no386Text, %si
        call    printString

# The key that ended the program waits still, as the program leaves it
# unread: the keys typed before the line are dropped, and the next one
# starts the machine again.
restartOnKey:
        movw    $pressKeyText, %si
        call    printString
1:      movb    $0x01, %ah
        int     $0x16
        jz      2f
        xorb    %ah, %ah
        int     $0x16
        jmp     1b
2:      xorb    %ah, %ah
        int     $0x16

        # 1234h at 0040:0072 asks the BIOS for a warm start, without its
        # memory test. The keyboard controller's command FEh pulses the
        # processor's reset line; where nothing answers it, the jump to
        # the BIOS's entry starts it as well.
        movw    $0x0040, %ax
        movw    %ax, %es
        movw    $0x1234, %es:0x72
        movw    $0xFFFF, %cx
3:      inb     $0x64, %al
        testb   $0x02, %al
        loopnz  3b
        movb    $0xFE, %al
        outb    %al, $0x64
        movw    $0xFFFF, %cx
4:      loop    4b
        ljmp    $0xFFFF, $0

        .section .rodata
lineEnd:
        .asciz  "\r\n"
errorlevelText:
        .asciz  "errorlevel "
commaText:
        .asciz  ", "
breakText:
        .asciz  "ended by Ctrl-C or Ctrl-Break, "
missingText:
        .asciz  "DOS function "
missingEndText:
        .asciz  "h is missing.\r\n"
no386Text:
        .asciz  "DODECA needs a 386.\r\n"
pressKeyText:
        .asciz  "press a key to start again"
