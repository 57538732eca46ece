#include "dodeca/realtime_clock.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr int64_t nanosecondsPerSecond = 1000000000;
// 25.175 MHz is 1007 dots every 40000 ns.
constexpr int64_t dotsPerStep = 1007;
constexpr int64_t nanosecondsPerStep = 40000;

timespec clockStart;

uint64_t readMonotonicDots(void*)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t seconds = now.tv_sec - clockStart.tv_sec;
    int64_t nanoseconds = now.tv_nsec - clockStart.tv_nsec;
    if (nanoseconds < 0) {
        nanoseconds += nanosecondsPerSecond;
        --seconds;
    }
    // Seconds and the part of a second are counted apart, so that no product
    // overflows however long the run.
    return static_cast<uint64_t>(seconds) * dotsPerSecond +
           static_cast<uint64_t>(nanoseconds * dotsPerStep / nanosecondsPerStep);
}

void sleepUntilMonotonicDot(uint64_t dot, void*)
{
    const uint64_t seconds = dot / dotsPerSecond;
    const uint64_t rest = dot % dotsPerSecond;
    // The time is rounded up, so that the clock reads at least `dot` on
    // waking.
    int64_t nanoseconds = static_cast<int64_t>((rest * nanosecondsPerStep + dotsPerStep - 1) / dotsPerStep);
    timespec wake;
    wake.tv_sec = clockStart.tv_sec + static_cast<time_t>(seconds);
    nanoseconds += clockStart.tv_nsec;
    if (nanoseconds >= nanosecondsPerSecond) {
        nanoseconds -= nanosecondsPerSecond;
        ++wake.tv_sec;
    }
    wake.tv_nsec = static_cast<long>(nanoseconds);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

} // namespace

VgaClock makeRealtimeClock()
{
    clock_gettime(CLOCK_MONOTONIC, &clockStart);
    return VgaClock{readMonotonicDots, sleepUntilMonotonicDot, nullptr};
}
