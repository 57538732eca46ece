#include "timer_clock.h"

#include "platform/adapter.h"

namespace {

constexpr uint16_t counter0Port = 0x40;
constexpr uint16_t timerModePort = 0x43;
constexpr uint16_t picCommandPort = 0x20;

// Counter 0, low byte then high byte, in the given mode, binary.
void programCounter0(uint8_t mode)
{
    writePort(timerModePort, static_cast<uint8_t>(0x30 | mode << 1));
    // A divisor of 0 stands for 65536.
    writePort(counter0Port, 0);
    writePort(counter0Port, 0);
}

uint16_t readBiosTicks()
{
    // FS is free: the compiler never uses it and GS holds the video window.
    uint16_t ticks;
    asm volatile("movw $0x0040, %0\n\t"
                 "movw %0, %%fs\n\t"
                 "movw %%fs:0x006C, %0"
                 : "=r"(ticks));
    return ticks;
}

} // namespace

void startTimerClock()
{
    programCounter0(2);
}

void stopTimerClock()
{
    programCounter0(3);
}

uint32_t readTimerClock()
{
    // With interrupts held off the count and the tick word belong together,
    // but for a wrap whose interrupt is still pending: the PIC's request
    // register (OCW3 0x0A) shows it, and the tick is counted here.
    uint32_t flags;
    asm volatile("pushfl\n\t"
                 "popl %0\n\t"
                 "cli"
                 : "=r"(flags));
    writePort(timerModePort, 0x00); // latch counter 0
    const uint8_t low = readPort(counter0Port);
    const uint8_t high = readPort(counter0Port);
    uint16_t ticks = readBiosTicks();
    writePort(picCommandPort, 0x0A);
    const bool tickPending = (readPort(picCommandPort) & 0x01) != 0;
    asm volatile("pushl %0\n\t"
                 "popfl"
                 :
                 : "r"(flags)
                 : "cc");
    const uint16_t sinceTick = static_cast<uint16_t>(0 - (high << 8 | low));
    if (tickPending && sinceTick < 0x8000) {
        ++ticks;
    }
    return static_cast<uint32_t>(ticks) << 16 | sinceTick;
}
