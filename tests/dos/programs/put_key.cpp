// PUTKEY.COM: put a space into the BIOS keyboard buffer, as if it had been
// typed, so that the next program finds a key waiting. Exit code 0, or 1
// when the buffer was full.

extern "C" __attribute__((naked, noreturn, section(".startup"))) void start()
{
    // Interrupt 16h function 05h: CH scan code, CL character.
    asm volatile("movb $0x05, %ah\n\t"
                 "movw $0x3920, %cx\n\t"
                 "int $0x16\n\t"
                 "movb $0x4C, %ah\n\t"
                 "int $0x21");
}
