#pragma once

#include <stdint.h>

#include "dodeca/terminal/picture_pacing.h"
#include "dodeca/terminal/terminal_replies.h"

// The terminal's input as the drawing thread reads it: the terminal's
// answers, and the keys among them. It is read while an answer may come:
// for the whole run where the pictures are paced on the answers, and with
// pixels; with cells otherwise only until the answers to the queries are
// in.
struct TerminalInput {
    bool reads = true;
    bool closed = false;
    ReplyScanner scanner;
    HeldKeys keys;
    // Where the terminal answered the queries, each picture is followed by
    // a request for the device attributes, and the pictures are paced on
    // the answers (picture_pacing.h), in cells as in pixels.
    bool pacesPictures = false;
    PicturePacing pacing;
    // The requests (the queries' one too) whose text the terminal has been
    // given, and the time their answers took. At the end, the answers still
    // owed are waited for as long as the link has shown it needs, so that
    // they do not reach the shell.
    AnswerTimes answerTimes;
};

// Count the device attributes the terminal has answered so far.
uint32_t countAnswers(const TerminalInput& input);

// The answers the terminal owes. A picture's request is owed once the
// terminal has been given all of it: one still in the picture that a
// stalled terminal has not taken never goes.
uint32_t countOwed(const TerminalInput& input);

// Take what a wait brought at `now`: `count` bytes read from standard
// input (none: the time passed without any), and whether the input ended,
// which ends the run as a key does.
void takeInput(TerminalInput& input, const uint8_t* bytes, uint32_t count, bool closed, int64_t now);

// Say whether the run is to end: a key has been read, or the input ended.
bool holdsKey(const TerminalInput& input);

// Say whether the next picture may be drawn at `now`; an answer owed too
// long is given up as lost first (to the shell while the screen was its,
// say), so that it does not stop the pictures.
bool isPictureDue(TerminalInput& input, int64_t now);

// Stop reading the input, where `readsUnpaced` (the output's) does not keep
// it read, once nothing of it is owed or held: then the keys stay on the
// tty, for the adapter's key test and the shell. The result is whether it
// stopped now.
bool stopReadingUnneededInput(TerminalInput& input, bool readsUnpaced);
