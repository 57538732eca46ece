# The DOS functions that the program calls, and only those, from the BIOS:
# interrupt 21h with 09h (print a string up to '$'), 0Bh (is a key
# waiting), 25h (set an interrupt vector), 40h (write to a handle, the
# console's two) and 4Ch (end with an errorlevel); interrupt 20h (end).
# Any other function ends the run with a line naming it (loader_end.S).
# As DOS does, every function keeps every register it does not answer in,
# the 386's whole 32-bit registers among them.

#include "loader.h"

// The compiler's predefined i386 macro would rename the architecture.
#undef i386

        .code16
        .arch   i386
        .text

# The caller's registers, as the handler's entry leaves them, from BP.
#define FRAME_DS 2
#define FRAME_ECX 28
#define FRAME_EAX 32
#define FRAME_FLAGS 40

        .globl  dosFunctions
dosFunctions:
        sti
        pushal
        pushw   %ds
        pushw   %es
        movw    %sp, %bp
        cmpb    $0x09, %ah
        je      printDollarString
        cmpb    $0x0B, %ah
        je      testKey
        cmpb    $0x25, %ah
        je      setVector
        cmpb    $0x40, %ah
        je      writeToHandle
        cmpb    $0x4C, %ah
        je      exitProgram
        movb    %ah, %al
        movb    $END_MISSING, %ah
        jmp     endRun

returnToProgram:
        popw    %es
        popw    %ds
        popal
        iret

# 09h: DS:DX points to the text; AL is '$' after it, as DOS leaves it.
printDollarString:
        movw    %dx, %si
1:      lodsb
        cmpb    $'$', %al
        je      2f
        call    printCharacter
        jmp     1b
2:      movb    %al, FRAME_EAX(%bp)
        jmp     returnToProgram

# 0Bh: AL = FFh when a key waits, which stays unread, else 0. A waiting
# Ctrl-C (AL = 03h), or the zero word that the BIOS leaves for Ctrl-Break,
# is taken and is the break, as is a Ctrl-Break seen by interrupt 1Bh.
testKey:
        movb    $0x01, %ah
        int     $0x16
        jz      2f
        cmpb    $0x03, %al
        je      1f
        testw   %ax, %ax
        jz      1f
        cmpb    $0, %cs:breakPending
        jne     breakProgram
        movb    $0xFF, FRAME_EAX(%bp)
        jmp     returnToProgram
1:      xorb    %ah, %ah
        int     $0x16
        jmp     breakProgram
2:      cmpb    $0, %cs:breakPending
        jne     breakProgram
        movb    $0, FRAME_EAX(%bp)
        jmp     returnToProgram

# DOS calls interrupt 23h with the program's registers and stack as they
# were at its call. The handler returns with iret to go on, when the
# function starts again; a far return leaves the flags on the stack, and
# the carry set in them asks for the end of the program.
breakProgram:
        movb    $0, %cs:breakPending
        popw    %es
        popw    %ds
        popal
        movw    %sp, %cs:breakStackPointer
        clc
        int     $0x23
        jc      1f
        cmpw    %cs:breakStackPointer, %sp
        je      dosFunctions
        addw    $2, %sp
        jmp     dosFunctions
1:      movw    $END_BREAK << 8, %ax
        jmp     endRun

# 25h: vector AL to DS:DX.
setVector:
        xorw    %bx, %bx
        movw    %bx, %es
        movb    %al, %bl
        shlw    $2, %bx
        cli
        movw    %dx, %es:(%bx)
        movw    %ds, %es:2(%bx)
        sti
        jmp     returnToProgram

# 40h: CX bytes from DS:DX to handle BX. Handles 1 and 2, the standard
# output and the standard error, are the screen; DOS answers any other,
# none of which is open, with error 6 (invalid handle). CF tells which.
writeToHandle:
        cmpw    $1, %bx
        je      1f
        cmpw    $2, %bx
        je      1f
        movw    $6, FRAME_EAX(%bp)
        orb     $1, FRAME_FLAGS(%bp)
        jmp     returnToProgram
1:      movw    %dx, %si
        jcxz    3f
2:      lodsb
        call    printCharacter
        loop    2b
3:      movw    FRAME_ECX(%bp), %ax
        movw    %ax, FRAME_EAX(%bp)
        andb    $0xFE, FRAME_FLAGS(%bp)
        jmp     returnToProgram

# 4Ch: the end, with AL the errorlevel.
exitProgram:
        movb    $END_EXIT, %ah
        jmp     endRun

# Interrupt 20h: the end, errorlevel 0.
        .globl  terminateProgram
terminateProgram:
        movw    $END_EXIT << 8, %ax
        jmp     endRun

# The BIOS calls interrupt 1Bh from the keyboard's interrupt on
# Ctrl-Break; the next key test takes it as DOS does.
        .globl  onBreakKey
onBreakKey:
        movb    $1, %cs:breakPending
        iret

# Interrupt 23h until the program sets its own: DOS's own handler ends
# the program.
        .globl  endOnBreak
endOnBreak:
        stc
        lretw

        .data
breakPending:
        .byte   0
        .balign 2
breakStackPointer:
        .word   0
