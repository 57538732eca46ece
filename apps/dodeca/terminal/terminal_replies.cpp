#include "dodeca/terminal/terminal_replies.h"

#include <cstring>

namespace {

constexpr uint8_t escape = 0x1B;
constexpr uint32_t maxParameters = 16;

void keepKeys(HeldKeys& keys, const uint8_t* bytes, uint32_t count)
{
    // What the tty holds fits; beyond it the shell would not have had the
    // bytes either.
    const uint32_t room = sizeof keys.bytes - keys.count;
    const uint32_t taken = count < room ? count : room;
    std::memcpy(keys.bytes + keys.count, bytes, taken);
    keys.count += taken;
}

struct Parameters {
    uint32_t values[maxParameters];
    uint32_t count;
};

// Read the decimal parameters of a CSI between `begin` and `end`; an empty
// one is 0. The values saturate, so no digit string overflows them.
Parameters readParameters(const uint8_t* begin, const uint8_t* end)
{
    Parameters p{{}, 1};
    for (const uint8_t* at = begin; at < end; ++at) {
        if (*at == ';') {
            if (p.count < maxParameters) {
                ++p.count;
            }
        } else if (p.count <= maxParameters) {
            uint32_t& v = p.values[p.count - 1];
            v = v > 100000 ? v : v * 10 + (*at - '0');
        }
    }
    return p;
}

uint16_t narrow(uint32_t value)
{
    return static_cast<uint16_t>(value > 0xFFFF ? 0xFFFF : value);
}

void takeDeviceAttributes(TerminalReplies& r, const Parameters& p)
{
    ++r.deviceAttributes;
    r.sixel = false;
    // The first parameter is the terminal's class; the rest its features.
    for (uint32_t i = 1; i < p.count; ++i) {
        r.sixel = r.sixel || p.values[i] == 4;
    }
}

// XTSMGRAPHICS: item ; status ; values, status 0 for success.
void takeGraphicsAttributes(TerminalReplies& r, const Parameters& p)
{
    if (p.count < 3 || p.values[1] != 0) {
        return;
    }
    if (p.values[0] == 1) {
        r.colourRegisters = narrow(p.values[2]);
    } else if (p.values[0] == 2 && p.count >= 4) {
        r.sixelWidth = narrow(p.values[2]);
        r.sixelHeight = narrow(p.values[3]);
    }
}

void takeWindowSize(TerminalReplies& r, const Parameters& p)
{
    r.windowHeight = narrow(p.values[1]);
    r.windowWidth = narrow(p.values[2]);
}

enum class Match {
    reply,     // the whole of `length` bytes is an answer
    notReply,  // the bytes are keys
    unfinished // all of them may still become an answer
};

struct Measure {
    Match match;
    uint32_t length;
};

bool isParameterByte(uint8_t b)
{
    return (b >= '0' && b <= '9') || b == ';';
}

// Measure the sequence at `bytes` (which begins with ESC); take it into
// `r` when it is a whole answer.
Measure measureSequence(const uint8_t* bytes, uint32_t count, TerminalReplies& r)
{
    if (count < 2) {
        return {Match::unfinished, count};
    }
    if (bytes[1] == '_') {
        // The graphics protocol's APC: ESC _ G ... ESC backslash.
        if (count >= 3 && bytes[2] != 'G') {
            return {Match::notReply, 1};
        }
        for (uint32_t i = 3; i + 1 < count; ++i) {
            if (bytes[i] == escape) {
                if (bytes[i + 1] != '\\') {
                    return {Match::notReply, 1};
                }
                const char ok[] = ";OK";
                const uint32_t body = i - 3;
                r.kittyGraphics = r.kittyGraphics || (body >= 3 && std::memcmp(bytes + i - 3, ok, 3) == 0 &&
                                                      std::memchr(bytes + 3, ';', body) == bytes + i - 3);
                return {Match::reply, i + 2};
            }
        }
        return {Match::unfinished, count};
    }
    if (bytes[1] != '[') {
        return {Match::notReply, 1};
    }
    const bool isPrivate = count >= 3 && bytes[2] == '?';
    const uint32_t first = isPrivate ? 3 : 2;
    uint32_t i = first;
    while (i < count && isParameterByte(bytes[i])) {
        ++i;
    }
    if (i == count) {
        // ESC [ alone, or digits so far: the answers all begin so, and so
        // do many keys; only the final byte tells.
        return {Match::unfinished, count};
    }
    const Parameters p = readParameters(bytes + first, bytes + i);
    const uint8_t final = bytes[i];
    if (isPrivate && final == 'c') {
        takeDeviceAttributes(r, p);
    } else if (isPrivate && final == 'S') {
        takeGraphicsAttributes(r, p);
    } else if (!isPrivate && final == 't' && p.count == 3 && p.values[0] == 4) {
        takeWindowSize(r, p);
    } else {
        return {Match::notReply, 1};
    }
    return {Match::reply, i + 1};
}

} // namespace

void scanTerminalInput(ReplyScanner& scanner, const uint8_t* bytes, uint32_t count, HeldKeys& keys)
{
    // Work on what was held and what came, one buffer.
    uint8_t work[sizeof scanner.pending + 4096];
    uint32_t offset = 0;
    while (offset < count || scanner.pendingCount > 0) {
        uint32_t length = scanner.pendingCount;
        std::memcpy(work, scanner.pending, length);
        const uint32_t room = static_cast<uint32_t>(sizeof work) - length;
        const uint32_t taken = count - offset < room ? count - offset : room;
        std::memcpy(work + length, bytes + offset, taken);
        length += taken;
        offset += taken;
        scanner.pendingCount = 0;
        uint32_t at = 0;
        while (at < length) {
            if (work[at] != escape) {
                const uint8_t* next =
                    static_cast<const uint8_t*>(std::memchr(work + at, escape, length - at));
                const uint32_t end = next == nullptr ? length : static_cast<uint32_t>(next - work);
                keepKeys(keys, work + at, end - at);
                at = end;
                continue;
            }
            const Measure m = measureSequence(work + at, length - at, scanner.replies);
            if (m.match == Match::unfinished) {
                if (m.length > sizeof scanner.pending) {
                    // Longer than any answer: keys after all.
                    keepKeys(keys, work + at, 1);
                    ++at;
                    continue;
                }
                std::memcpy(scanner.pending, work + at, m.length);
                scanner.pendingCount = m.length;
                break;
            }
            if (m.match == Match::notReply) {
                keepKeys(keys, work + at, m.length);
            }
            at += m.length;
        }
        if (offset == count) {
            break;
        }
    }
}

void releasePendingInput(ReplyScanner& scanner, HeldKeys& keys)
{
    keepKeys(keys, scanner.pending, scanner.pendingCount);
    scanner.pendingCount = 0;
}
