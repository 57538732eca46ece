// HASKEY.COM: exit code 1 when a key waits in the BIOS keyboard buffer, 0
// when it is empty. The key stays where it is.

extern "C" __attribute__((naked, noreturn, section(".startup"))) void start()
{
    // Interrupt 16h function 01h clears ZF when a key waits.
    asm volatile("movb $0x01, %ah\n\t"
                 "int $0x16\n\t"
                 "setnz %al\n\t"
                 "movb $0x4C, %ah\n\t"
                 "int $0x21");
}
