// VMODE.COM: write the video mode that the BIOS has in force (interrupt 10h
// function 0Fh) to standard output as two hexadecimal digits and CR LF, so
// that a batch can see what a program left the display in.

extern "C" __attribute__((naked, noreturn, section(".startup"))) void start()
{
    asm volatile("movb $0x0F, %ah\n\t"
                 "int $0x10\n\t"
                 "movb %al, %ah\n\t"
                 "shrb $4, %al\n\t"
                 "andb $0x0F, %ah\n\t"
                 "movw $digits, %bx\n\t"
                 "xlat\n\t"
                 "xchgb %al, %ah\n\t"
                 "xlat\n\t"
                 "xchgb %al, %ah\n\t"
                 "movw %ax, line\n\t"
                 "movb $0x40, %ah\n\t"
                 "movw $1, %bx\n\t"
                 "movw $4, %cx\n\t"
                 "movw $line, %dx\n\t"
                 "int $0x21\n\t"
                 "movw $0x4C00, %ax\n\t"
                 "int $0x21\n"
                 "digits: .ascii \"0123456789ABCDEF\"\n"
                 "line: .ascii \"00\\r\\n\"");
}
