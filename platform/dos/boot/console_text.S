# Text on the screen through the BIOS's teletype output (interrupt 10h,
# function 0Eh, page 0), which moves the cursor, scrolls, and takes CR, LF,
# backspace and the bell as the console does; a tab goes on to the next
# column of eight, as DOS's console makes it. 8086 code: the end of a run
# on a processor short of a 386 prints too.

        .code16
        .arch   i8086
        .text

# Print the character in AL, keeping every register. Some BIOSes do not
# keep BP across a scroll.
        .globl  printCharacter
printCharacter:
        pushw   %ax
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %bp
        pushw   %si
        pushw   %di
        movw    $0x0007, %bx
        cmpb    $'\t', %al
        jne     2f
1:      movb    $' ', %al
        movb    $0x0E, %ah
        int     $0x10
        movb    $0x03, %ah
        xorb    %bh, %bh
        int     $0x10
        testb   $7, %dl
        jnz     1b
        jmp     3f
2:      movb    $0x0E, %ah
        int     $0x10
3:      popw    %di
        popw    %si
        popw    %bp
        popw    %dx
        popw    %cx
        popw    %bx
        popw    %ax
        ret

# Print the text at CS:SI up to its zero byte.
        .globl  printString
printString:
        pushw   %ax
        pushw   %si
1:      movb    %cs:(%si), %al
        testb   %al, %al
        jz      2f
        call    printCharacter
        incw    %si
        jmp     1b
2:      popw    %si
        popw    %ax
        ret

# Print AL in decimal, with no leading zeros.
        .globl  printDecimal
printDecimal:
        pushw   %ax
        pushw   %cx
        pushw   %dx
        xorb    %ah, %ah
        movw    $10, %cx
        xorw    %dx, %dx
        pushw   %dx
1:      divb    %cl
        addb    $'0', %ah
        movb    %ah, %dl
        incb    %dh
        pushw   %dx
        xorb    %ah, %ah
        testb   %al, %al
        jnz     1b
2:      popw    %dx
        testb   %dh, %dh
        jz      3f
        movb    %dl, %al
        call    printCharacter
        jmp     2b
3:      popw    %dx
        popw    %cx
        popw    %ax
        ret

# Print AL as two hexadecimal digits.
        .globl  printHexByte
printHexByte:
        pushw   %ax
        pushw   %cx
        movb    %al, %ah
        movb    $4, %cl
        shrb    %cl, %al
        call    printHexDigit
        movb    %ah, %al
        call    printHexDigit
        popw    %cx
        popw    %ax
        ret

printHexDigit:
        andb    $0x0F, %al
        addb    $'0', %al
        cmpb    $'9', %al
        jbe     1f
        addb    $'A' - '0' - 10, %al
1:      jmp     printCharacter
