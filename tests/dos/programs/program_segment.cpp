/*
 * Parses the command tail afresh at each request, digit by digit, and counts passes against its
 * first number.
 */
#include "program_segment.h"

uint8_t readCommandNumbers(uint32_t* values, uint8_t capacity)
{
    uint8_t count = 0;
    bool inNumber = false;
    for (uint8_t i = 0; i < commandTailLength; ++i) {
        const char c = commandTail[i];
        if (c < '0' || c > '9') {
            inNumber = false;
            continue;
        }
        if (!inNumber) {
            inNumber = true;
            ++count;
            // Numbers past the capacity are still counted but not stored: with capacity 1, "12 7"
            // stores 12 and returns 2.
            if (count <= capacity) {
                values[count - 1] = 0;
            }
        }
        if (count <= capacity) {
            values[count - 1] = values[count - 1] * 10 + static_cast<uint32_t>(c - '0');
        }
    }
    return count;
}

uint32_t readCommandNumber(uint32_t fallback)
{
    uint32_t value = 0;
    return readCommandNumbers(&value, 1) > 0 ? value : fallback;
}

namespace {

uint32_t passesSeen = 0;

} // namespace

bool isCommandPassReached()
{
    // Counted before the comparison, so a tail of 3 gives false, false, true.
    ++passesSeen;
    return passesSeen >= readCommandNumber(1);
}
