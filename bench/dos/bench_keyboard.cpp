// The keyboard of the benchmark builds: each pass it makes DODECA.COM's own
// key test, then times the pass with the timer, for 182 BIOS ticks (10 s).
// Then it writes to BENCH.TXT the number of passes, the time they took and
// the longest of them, in timer cycles (1193182 a second), the number of
// passes longer than one and a half refreshes of mode 13h (with the retrace
// wait each of them missed a retrace), the number of late flips
// (late_flips.h) and whether a key ended the measurement before its time, 1
// or 0. Then it reports a key.

#include "dos/dos_services.h"
#include "late_flips.h"
#include "platform/console.h"
#include "timer_clock.h"

// DODECA.COM's keyboard test (platform/dos/keyboard.cpp) under another
// name: int 21h function 0Bh, which costs a pass about 330 cycles in DOSBox.
bool dosKeyWaiting();

uint32_t lateFlips = 0;

namespace {

constexpr uint32_t measuredCycles = 182ul << 16;
// 1193182 / 70.086 Hz (a 25.175 MHz dot clock, 800 dots by 449 lines).
constexpr uint32_t refreshCycles = 17025;

bool started = false;
uint32_t startTime = 0;
uint32_t lastTime = 0;
uint32_t longestPass = 0;
uint32_t passes = 0;
uint32_t longPasses = 0;

char* appendDecimal(char* out, uint32_t value)
{
    char digits[10];
    int16_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        *out++ = digits[--n];
    }
    return out;
}

// "passes elapsed longest long-passes late-flips key" and CR LF.
void writeReport(uint32_t elapsed, bool keyEnded)
{
    char line[64];
    char* end = appendDecimal(line, passes);
    *end++ = ' ';
    end = appendDecimal(end, elapsed);
    *end++ = ' ';
    end = appendDecimal(end, longestPass);
    *end++ = ' ';
    end = appendDecimal(end, longPasses);
    *end++ = ' ';
    end = appendDecimal(end, lateFlips);
    *end++ = ' ';
    *end++ = keyEnded ? '1' : '0';
    *end++ = '\r';
    *end++ = '\n';
    const int32_t handle = createFile("BENCH.TXT");
    if (handle >= 0) {
        writeHandle(static_cast<uint16_t>(handle), line, static_cast<uint16_t>(end - line));
        closeHandle(static_cast<uint16_t>(handle));
    }
}

} // namespace

bool isKeyWaiting()
{
    // The key test comes first, where DODECA.COM makes it, so that the pass
    // times hold its cost. A key that waits ends the measurement early, as
    // it ends the demo, and the report says so.
    const bool keyWaiting = dosKeyWaiting();
    // The first pass, with the set-up before it, is not counted.
    if (!started) {
        startTimerClock();
        startTime = readTimerClock();
        lastTime = startTime;
        lateFlips = 0;
        started = true;
        if (keyWaiting) {
            stopTimerClock();
            writeReport(0, true);
        }
        return keyWaiting;
    }
    const uint32_t now = readTimerClock();
    const uint32_t pass = now - lastTime;
    ++passes;
    if (pass > longestPass) {
        longestPass = pass;
    }
    // A pass is timed from the end of the one before, so its length is one
    // refresh give or take the change in drawing time from pass to pass,
    // far less than half a refresh.
    if (pass > refreshCycles + refreshCycles / 2) {
        ++longPasses;
    }
    lastTime = now;
    if (!keyWaiting && now - startTime < measuredCycles) {
        return false;
    }
    stopTimerClock();
    writeReport(now - startTime, keyWaiting);
    return true;
}
