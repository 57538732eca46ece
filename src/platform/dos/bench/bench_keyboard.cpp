// The keyboard of the benchmark builds: it counts passes for a fixed number
// of timer ticks, writes the count to BENCH.TXT and then reports a key.

#include "platform/console.h"
#include "platform/dos/bench/bios_ticks.h"
#include "platform/dos/dos_services.h"

namespace {

// Ten seconds of the 18.2 Hz timer.
constexpr uint16_t measuredTicks = 182;

bool started = false;
uint16_t startTick = 0;
uint32_t passes = 0;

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

// "passes ticks" and CR LF.
void writeReport(uint32_t passCount, uint16_t ticks)
{
    char line[32];
    char* end = appendDecimal(line, passCount);
    *end++ = ' ';
    end = appendDecimal(end, ticks);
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
    if (!started) {
        // The first pass, with the set-up before it, is not counted. Counting
        // starts on a tick's edge so that whole ticks are measured.
        const uint16_t previous = readBiosTicks();
        while (readBiosTicks() == previous) {
        }
        startTick = readBiosTicks();
        started = true;
        return false;
    }
    ++passes;
    const uint16_t elapsed = static_cast<uint16_t>(readBiosTicks() - startTick);
    if (elapsed < measuredTicks) {
        return false;
    }
    writeReport(passes, elapsed);
    return true;
}
