/*
 * Picks the pictures a GIF keeps and derives each delay from two rounded start times.
 */
#include "capture/gif_timing.h"

#include "host/emulated_vga.h"

namespace {

constexpr uint64_t picturesPerFrame = 2;

// Return when kept picture `kept` begins, in whole hundredths, rounded.
uint64_t startCentiseconds(uint64_t kept, uint64_t dotsPerPicture)
{
    return (kept * picturesPerFrame * dotsPerPicture * 100 + dotsPerSecond / 2) / dotsPerSecond;
}

} // namespace

bool isGifPicture(uint32_t pass, uint32_t passes)
{
    // Needs pass < passes, or the subtraction wraps. Of 5 passes, 0, 2 and 4 are kept.
    return (passes - 1 - pass) % picturesPerFrame == 0;
}

uint16_t gifDelay(uint32_t kept, uint64_t dotsPerPicture)
{
    return static_cast<uint16_t>(startCentiseconds(kept + 1u, dotsPerPicture) -
                                 startCentiseconds(kept, dotsPerPicture));
}
