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
// one is 0. The values saturate, so no digit string overflows them. The
// result is false when anything but digits and semicolons is there.
bool readParameters(const uint8_t* begin, const uint8_t* end, Parameters& p)
{
    p = Parameters{{}, 1};
    for (const uint8_t* at = begin; at < end; ++at) {
        if (*at == ';') {
            if (p.count < maxParameters) {
                ++p.count;
            }
        } else if (*at < '0' || *at > '9') {
            return false;
        } else if (p.count <= maxParameters) {
            uint32_t& v = p.values[p.count - 1];
            v = v > 100000 ? v : v * 10 + (*at - '0');
        }
    }
    return true;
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

// The text area in pixels, CSI 4 ; height ; width t; the other reports of
// the same form (the cells, CSI 8 ; rows ; columns t) are not asked for.
void takeWindowSize(TerminalReplies& r, const Parameters& p)
{
    if (p.count == 3 && p.values[0] == 4) {
        r.windowHeight = narrow(p.values[1]);
        r.windowWidth = narrow(p.values[2]);
    }
}

enum class Match {
    answer,    // the `length` bytes are an answer, taken or dropped
    keys,      // the `length` bytes are keys
    unfinished // all of them may still become an answer
};

struct SequenceMatch {
    Match match;
    uint32_t length;
};

// A control sequence is its parameter and intermediate bytes and a final
// byte.
bool isControlSequenceByte(uint8_t b)
{
    return b >= 0x20 && b <= 0x3F;
}

bool isFinalByte(uint8_t b)
{
    return b >= 0x40 && b <= 0x7E;
}

// Say whether `count` bytes from ESC can only begin an answer: no key sends
// the private marker or an APC of the graphics protocol.
bool beginsOnlyAnswers(const uint8_t* bytes, uint32_t count)
{
    return count >= 3 && ((bytes[1] == '[' && bytes[2] == '?') || (bytes[1] == '_' && bytes[2] == 'G'));
}

// The graphics protocol's APC at `bytes`: ESC _ G ... ESC backslash.
SequenceMatch matchApplicationCommand(const uint8_t* bytes, uint32_t count, TerminalReplies& r)
{
    if (count < 3) {
        return {Match::unfinished, count};
    }
    if (bytes[2] != 'G') {
        // Alt with _ and another key.
        return {Match::keys, 1};
    }
    for (uint32_t i = 3; i + 1 < count; ++i) {
        if (bytes[i] != escape) {
            continue;
        }
        if (bytes[i + 1] != '\\') {
            // Cut short by another sequence: dropped, up to that one.
            return {Match::answer, i};
        }
        const char ok[] = ";OK";
        const uint32_t body = i - 3;
        r.kittyGraphics = r.kittyGraphics || (body >= 3 && std::memcmp(bytes + i - 3, ok, 3) == 0 &&
                                              std::memchr(bytes + 3, ';', body) == bytes + i - 3);
        return {Match::answer, i + 2};
    }
    return {Match::unfinished, count};
}

// The control sequence at `bytes`: ESC [, parameters, a final byte.
SequenceMatch matchControlSequence(const uint8_t* bytes, uint32_t count, TerminalReplies& r)
{
    uint32_t i = 2;
    while (i < count && isControlSequenceByte(bytes[i])) {
        ++i;
    }
    if (i == count) {
        // ESC [ alone, or parameters so far: the answers all begin so, and
        // so do many keys; only the final byte tells.
        return {Match::unfinished, count};
    }
    const bool isPrivate = bytes[2] == '?';
    const bool isKeyForm = !isPrivate && i < longestHeldSequence;
    const uint8_t final = bytes[i];
    if (!isFinalByte(final)) {
        // Cut short by a byte that no sequence holds: what came of an
        // answer goes, what came of a key stays a key.
        return isKeyForm ? SequenceMatch{Match::keys, 1} : SequenceMatch{Match::answer, i};
    }
    const bool hasParameters = i > 2;
    if (isKeyForm && !(hasParameters && final == 't')) {
        return {Match::keys, 1};
    }
    // An answer's form: taken when its parameters are numbers, and what it
    // says makes sense; dropped otherwise.
    const uint32_t first = isPrivate ? 3 : 2;
    Parameters p{};
    if (readParameters(bytes + first, bytes + i, p)) {
        if (isPrivate && final == 'c') {
            takeDeviceAttributes(r, p);
        } else if (isPrivate && final == 'S') {
            takeGraphicsAttributes(r, p);
        } else if (!isPrivate && final == 't') {
            takeWindowSize(r, p);
        }
    }
    return {Match::answer, i + 1};
}

// Tell what the sequence at `bytes` (which begins with ESC) is, and how long;
// take it into `r` when it is a whole answer.
SequenceMatch matchSequence(const uint8_t* bytes, uint32_t count, TerminalReplies& r)
{
    if (count < 2) {
        return {Match::unfinished, count};
    }
    switch (bytes[1]) {
    case '_': return matchApplicationCommand(bytes, count, r);
    case '[': return matchControlSequence(bytes, count, r);
    default: return {Match::keys, 1};
    }
}

// Drop what comes of an answer too long to hold, up to its end; the result
// is the bytes taken. Where an ESC in an APC turns out to begin another
// sequence, it is held again, for that sequence.
uint32_t dropAnswerTail(ReplyScanner& s, const uint8_t* bytes, uint32_t count)
{
    uint32_t i = 0;
    while (i < count && s.tail != AnswerTail::none) {
        const uint8_t b = bytes[i];
        switch (s.tail) {
        case AnswerTail::controlSequence:
            if (isControlSequenceByte(b)) {
                ++i;
            } else {
                // The final byte ends it; any other byte is no part of it.
                i += isFinalByte(b) ? 1u : 0u;
                s.tail = AnswerTail::none;
            }
            break;
        case AnswerTail::applicationCommand:
            s.tail = b == escape ? AnswerTail::applicationCommandEscape : AnswerTail::applicationCommand;
            ++i;
            break;
        case AnswerTail::applicationCommandEscape:
            s.tail = AnswerTail::none;
            if (b == '\\') {
                ++i;
            } else {
                s.pending[0] = escape;
                s.pendingCount = 1;
            }
            break;
        case AnswerTail::none: break;
        }
    }
    return i;
}

// The sequence at `bytes`, `count` of them and still unfinished, is longer
// than any answer held: it is dropped, and so is the rest of it as it comes.
void startAnswerTail(ReplyScanner& s, const uint8_t* bytes, uint32_t count)
{
    if (bytes[1] == '[') {
        s.tail = AnswerTail::controlSequence;
    } else {
        s.tail = bytes[count - 1] == escape ? AnswerTail::applicationCommandEscape
                                            : AnswerTail::applicationCommand;
    }
}

} // namespace

void scanTerminalInput(ReplyScanner& scanner, const uint8_t* bytes, uint32_t count, int64_t now,
                       HeldKeys& keys)
{
    if (count == 0) {
        return;
    }
    scanner.lastInputAt = now;
    // Work on what was held and what came, one buffer.
    uint8_t work[sizeof scanner.pending + 4096];
    uint32_t offset = 0;
    while (offset < count) {
        offset += dropAnswerTail(scanner, bytes + offset, count - offset);
        if (offset == count) {
            break;
        }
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
            const SequenceMatch m = matchSequence(work + at, length - at, scanner.replies);
            if (m.match == Match::unfinished) {
                if (m.length > sizeof scanner.pending) {
                    // Longer than any key: an answer, whose rest is dropped
                    // as it comes.
                    startAnswerTail(scanner, work + at, m.length);
                } else {
                    std::memcpy(scanner.pending, work + at, m.length);
                    scanner.pendingCount = m.length;
                }
                break;
            }
            if (m.match == Match::keys) {
                keepKeys(keys, work + at, m.length);
            }
            at += m.length;
        }
    }
}

bool isInputHeld(const ReplyScanner& scanner)
{
    return scanner.pendingCount > 0 || scanner.tail != AnswerTail::none;
}

void expireHeldInput(ReplyScanner& scanner, int64_t now, HeldKeys& keys)
{
    if (isInputHeld(scanner) && now - scanner.lastInputAt >= heldInputMilliseconds) {
        giveUpHeldInput(scanner, keys);
    }
}

void giveUpHeldInput(ReplyScanner& scanner, HeldKeys& keys)
{
    // While an answer's tail is dropped nothing is pending: an ESC that came
    // last in it is that answer's too.
    if (!beginsOnlyAnswers(scanner.pending, scanner.pendingCount)) {
        keepKeys(keys, scanner.pending, scanner.pendingCount);
    }
    scanner.pendingCount = 0;
    scanner.tail = AnswerTail::none;
}

void noteRequestSent(AnswerTimes& times, int64_t now)
{
    times.sentAt[times.requests % timedRequests] = now;
    ++times.requests;
}

void noteAnswers(AnswerTimes& times, uint32_t answers, int64_t now)
{
    const uint32_t answered = answers + times.lost;
    for (; times.answersTimed < answered && times.answersTimed < times.requests; ++times.answersTimed) {
        // A request whose time is no longer kept was answered long ago.
        if (times.requests - times.answersTimed <= timedRequests) {
            const int64_t took = now - times.sentAt[times.answersTimed % timedRequests];
            times.slowest = took > times.slowest ? took : times.slowest;
        }
    }
    // Answers beyond the requests (one the terminal sent twice, or one given
    // up as lost that came after all) time nothing.
    times.answersTimed = answered > times.answersTimed ? answered : times.answersTimed;
}

uint32_t countOwedAnswers(const AnswerTimes& times, uint32_t answers)
{
    const uint32_t answered = answers + times.lost;
    return times.requests > answered ? times.requests - answered : 0;
}

int32_t computeAnswerWait(const AnswerTimes& times)
{
    const int64_t wait = 2 * times.slowest;
    return static_cast<int32_t>(wait < shortestAnswerWaitMilliseconds  ? shortestAnswerWaitMilliseconds
                                : wait > longestAnswerWaitMilliseconds ? longestAnswerWaitMilliseconds
                                                                       : wait);
}

void forgetOwedAnswers(AnswerTimes& times, uint32_t answers)
{
    times.lost = times.requests > answers ? times.requests - answers : 0;
    times.answersTimed = times.requests > answers ? times.requests : answers;
}

void loseOldestAnswer(AnswerTimes& times, uint32_t answers)
{
    if (countOwedAnswers(times, answers) > 0) {
        // Its request is not timed: it has no answer to time.
        ++times.lost;
        const uint32_t answered = answers + times.lost;
        times.answersTimed = answered > times.answersTimed ? answered : times.answersTimed;
    }
}

int64_t readOldestOwedRequest(const AnswerTimes& times, uint32_t answers)
{
    const uint32_t owed = countOwedAnswers(times, answers);
    if (owed == 0) {
        return -1;
    }
    const uint32_t oldest = times.requests - owed;
    // Beyond the times kept, the oldest was asked for before any of them.
    return owed <= timedRequests ? times.sentAt[oldest % timedRequests]
                                 : times.sentAt[times.requests % timedRequests];
}
