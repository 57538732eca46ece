// DRAWN.COM: which of the two pages a program that has just ended drew into.
// Its return to text mode rewrote the start of video memory (text and font)
// but not the end of a page's shown rows: the last byte of each page in
// plane 3, pixel (319, 199), which a drawn page holds as the bottom band of
// the background, colour 129 (red level 1). Exit code: bit 0 set when the
// page at 0x0000 holds it, bit 1 for the page at 0x4000.

extern "C" __attribute__((naked, noreturn, section(".startup"))) void start()
{
    asm volatile(
        // Mode 13h with bit 7 of the mode number set: the BIOS keeps the
        // memory as it is.
        "movw $0x0093, %ax\n\t"
        "int $0x10\n\t"
        // Sequencer memory mode: chain 4 off, so an offset names that byte
        // of each plane.
        "movw $0x3C4, %dx\n\t"
        "movb $0x04, %al\n\t"
        "outb %al, %dx\n\t"
        "incw %dx\n\t"
        "inb %dx, %al\n\t"
        "andb $0xF7, %al\n\t"
        "orb $0x04, %al\n\t"
        "outb %al, %dx\n\t"
        // Graphics controller read map select: reads come from plane 3.
        "movw $0x3CE, %dx\n\t"
        "movw $0x0304, %ax\n\t"
        "outw %ax, %dx\n\t"
        "movw $0xA000, %ax\n\t"
        "movw %ax, %es\n\t"
        "xorw %bx, %bx\n\t"
        "cmpb $129, %es:0x3E7F\n\t"
        "jne 1f\n\t"
        "orb $1, %bl\n"
        "1:\n\t"
        "cmpb $129, %es:0x7E7F\n\t"
        "jne 2f\n\t"
        "orb $2, %bl\n"
        "2:\n\t"
        "pushw %bx\n\t"
        "movw $0x0003, %ax\n\t"
        "int $0x10\n\t"
        "popw %ax\n\t"
        "movb $0x4C, %ah\n\t"
        "int $0x21");
}
