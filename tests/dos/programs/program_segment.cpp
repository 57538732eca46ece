#include "program_segment.h"

uint32_t readCommandNumber(uint32_t fallback)
{
    uint32_t value = 0;
    bool seen = false;
    for (uint8_t i = 0; i < commandTailLength; ++i) {
        const char c = commandTail[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<uint32_t>(c - '0');
            seen = true;
        } else if (seen) {
            break;
        }
    }
    return seen ? value : fallback;
}

namespace {

uint32_t passesSeen = 0;

} // namespace

bool isCommandPassReached()
{
    ++passesSeen;
    return passesSeen >= readCommandNumber(1);
}
