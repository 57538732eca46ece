#include "dodeca/terminal/ending_key.h"

namespace {

constexpr uint8_t escape = 0x1B;

bool isControl(uint8_t byte)
{
    // A byte of 0x80 and above is part of a character of the locale's own,
    // printable in UTF-8.
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

EndingKey findEndingKey(const uint8_t* bytes, uint32_t count)
{
    if (count == 0) {
        return {0, true};
    }
    if (bytes[0] != escape) {
        return {isControl(bytes[0]) ? 1u : 0u, true};
    }
    // A lone Escape, or the start of a sequence.
    if (count == 1) {
        return {1, false};
    }
    const uint8_t introducer = bytes[1];
    if (introducer == escape) {
        // Some terminals send Alt with an arrow as Escape before the
        // arrow's own sequence.
        const EndingKey rest = findEndingKey(bytes + 1, count - 1);
        return {1 + rest.length, rest.complete};
    }
    if (introducer != '[' && introducer != 'O') {
        // Alt with a key: Escape and the key's byte.
        return {2, true};
    }
    uint32_t i = 2;
    // The Linux console sends F1 to F5 as Escape, two brackets and a letter.
    if (introducer == '[' && i < count && bytes[i] == '[') {
        return i + 1 < count ? EndingKey{i + 2, true} : EndingKey{count, false};
    }
    // A control sequence (after "[") or a single shift (after "O") is its
    // parameter and intermediate bytes, 0x20 to 0x3F, and a final byte,
    // 0x40 to 0x7E.
    while (i < count && bytes[i] >= 0x20 && bytes[i] <= 0x3F) {
        ++i;
    }
    if (i == count) {
        return {count, false};
    }
    if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) {
        return {i + 1, true};
    }
    // Not a sequence after all: what was read of it goes, the rest stays.
    return {i, true};
}
