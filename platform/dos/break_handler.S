# The break handler of the DOS program (dos/break_handler.h): interrupt 23h
# sets text mode 03h, then asks DOS to end the program, as its own handler
# would: a far return with the carry set, which leaves the flags on the
# stack, is DOS's sign to abort the program that was running.

        .code16

        .text
        .globl  installBreakHandler
        .type   installBreakHandler, @function
# void installBreakHandler() is called as the compiler calls, with a 32-bit
# return address. DOS restores the vector from the program segment prefix
# when the program ends.
installBreakHandler:
        movw    $0x2523, %ax            # set vector 23h from DS:DX (DS is CS)
        movw    $onBreak, %dx
        int     $0x21
        retl
        .size   installBreakHandler, . - installBreakHandler

# DOS's console check enters the handler with the program's registers,
# which DOS wants back. Some video BIOSes do not keep BP across a mode set.
onBreak:
        pushal
        pushw   %ds
        pushw   %es
        movw    $0x0003, %ax
        int     $0x10
        popw    %es
        popw    %ds
        popal
        stc
        lretw
