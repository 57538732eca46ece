#pragma once

#include <stdint.h>

// What the terminal says of itself comes on standard input, among the keys.
// These functions tell the two apart, whenever an answer comes and in
// however many pieces. An answer is a sequence of a form that no key sends:
// a control sequence with the private marker (CSI ? ... c, CSI ? ... S), one
// with parameters ending in t (the window size, CSI 4;H;W t), one longer
// than any key, or the graphics protocol's APC (ESC _ G ... ESC \). One
// that makes sense is taken into TerminalReplies, any other is dropped:
// neither is ever a key. Every other byte is a key, kept in order.

struct TerminalReplies {
    // The primary device attributes (DA1) answered so far. Every terminal
    // answers them, and after every query sent before them.
    uint32_t deviceAttributes = 0;
    bool sixel = false;           // the last DA1 listed 4, sixel graphics
    bool kittyGraphics = false;   // the graphics query was answered OK
    uint16_t colourRegisters = 0; // sixel colour registers; 0 when not said
    uint16_t sixelWidth = 0;      // the largest sixel picture; 0 when not said
    uint16_t sixelHeight = 0;
    uint16_t windowWidth = 0; // the text area in pixels; 0 when not said
    uint16_t windowHeight = 0;
};

// The keys read and not yet given back, up to what the tty's input holds.
struct HeldKeys {
    uint8_t bytes[4096];
    uint32_t count = 0;
};

// An Escape key alone looks like the start of an answer, and so does Alt
// with [: a sequence is held until this long has passed since the last
// byte came, however long it has been held in all, so that an answer that
// keeps coming stays an answer.
constexpr int64_t heldInputMilliseconds = 100;

// How the rest of an answer longer than ReplyScanner::pending is dropped.
enum class AnswerTail : uint8_t {
    none,
    controlSequence,          // up to and with its final byte
    applicationCommand,       // up to the ESC \ that ends it, or another ESC
    applicationCommandEscape, // an ESC has come in it: a backslash ends it
};

// No key is this long: a longer sequence is an answer.
constexpr uint32_t longestHeldSequence = 256;

struct ReplyScanner {
    TerminalReplies replies;
    // The start of a sequence that may still become an answer.
    uint8_t pending[longestHeldSequence];
    uint32_t pendingCount = 0;
    AnswerTail tail = AnswerTail::none;
    // When the last byte came, in the milliseconds of the caller's clock.
    int64_t lastInputAt = 0;
};

// Take `count` bytes read from standard input at `now`: answers go into
// `scanner.replies`, keys into `keys`. A sequence cut off at the end is
// held until more comes.
void scanTerminalInput(ReplyScanner& scanner, const uint8_t* bytes, uint32_t count, int64_t now,
                       HeldKeys& keys);

// Say whether a sequence is held: more input may still make it an answer.
bool isInputHeld(const ReplyScanner& scanner);

// Give up what is held once heldInputMilliseconds have passed since the last
// byte came, and `now` nothing waits on standard input.
void expireHeldInput(ReplyScanner& scanner, int64_t now, HeldKeys& keys);

// Give up what is held, now: what a key can begin with (Escape alone, or
// Alt with [ or O, and what followed) is keys; what only an answer begins
// with (CSI ?, the graphics protocol's APC, an answer too long for any key)
// is dropped.
void giveUpHeldInput(ReplyScanner& scanner, HeldKeys& keys);

// The device attributes requests that the terminal has been given, and
// what the answers to them have shown of the link. The terminal answers in
// order: each answer is that of the oldest request not yet answered. An
// answer given up as lost counts as come, so that the next answer is the
// next request's.
constexpr uint32_t timedRequests = 64; // more are outstanding only where answers are lost
struct AnswerTimes {
    uint32_t requests = 0;
    uint32_t answersTimed = 0;
    uint32_t lost = 0;
    int64_t sentAt[timedRequests] = {};
    int64_t slowest = 0; // the slowest answer so far, in milliseconds
};

// The wait for an answer owed at the end: twice as long as the slowest
// answer of the run took, and within these bounds.
constexpr int32_t shortestAnswerWaitMilliseconds = 500;
constexpr int32_t longestAnswerWaitMilliseconds = 3000;

// Count a request that the terminal has been given all of at `now`.
void noteRequestSent(AnswerTimes& times, int64_t now);

// Take the count of answers so far (TerminalReplies::deviceAttributes);
// those that came since the last call came at `now`.
void noteAnswers(AnswerTimes& times, uint32_t answers, int64_t now);

// The answers still owed, of `answers` so far.
uint32_t countOwedAnswers(const AnswerTimes& times, uint32_t answers);

// How long to wait for an answer owed, as the link has shown it needs.
int32_t computeAnswerWait(const AnswerTimes& times);

// Owe nothing from now on, with `answers` so far: what was owed was read
// away or went to the shell (after a stop).
void forgetOwedAnswers(AnswerTimes& times, uint32_t answers);

// Give up the oldest answer owed, with `answers` so far, as lost.
void loseOldestAnswer(AnswerTimes& times, uint32_t answers);

// When the oldest answer owed was asked for; -1 when none is owed.
int64_t readOldestOwedRequest(const AnswerTimes& times, uint32_t answers);
