#pragma once

#include <csignal>
#include <stdint.h>

// A tty session is the terminal as the demo uses it, and its return to how
// the shell had it. The screen is restored by the one thread that draws (so
// that no frame can follow the restoring sequence), and so is it when the
// process is ended by any signal whose default action ends it (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, the real-time signals...;
// not the faults, such as SIGSEGV), or stopped by SIGTSTP: those are taken
// by that thread only, as is SIGCONT, which sets the screen up again. Each
// ending signal then ends the process by its default action, with the
// status that a shell expects of it. The terminal is taken only while the process is in
// its foreground group; the tty's SIGTTOU and SIGTTIN are blocked for the
// whole session, so that no restoring is ever stopped half way.

// Wait, if started in the background, until the terminal is given to this
// process's group; then save the tty's mode and switch it to non-canonical
// input without echo and without flow control, at once and without
// flushing what was typed; set up the restoring on those signals (those not
// inherited as ignored) and keep them off the calling thread. The result is
// false when standard input is not a terminal whose mode can be read.
bool enterTtySession();

// The drawing thread calls this first thing, to take the signals there.
void acceptSessionSignals();

// The drawing thread calls this for each picture: a session that went on in
// the background after a stop (`bg`) takes the terminal again once its
// group has it (`fg`, which sends a running job no SIGCONT); one whose group
// lost the terminal without a stop gives the screen back.
void followForeground();

// Switch to the alternate screen, hide the cursor and clear the screen.
void writeSessionStart();

// Return true once after the screen was set up again after a stop: what was
// drawn before is gone, the next picture is to be drawn whole.
bool takeRedrawRequest();

// Drop what the terminal has not taken of the picture, leave the alternate
// screen, show the cursor, put the tty's mode back. Before that, the key
// that ended the run is taken from standard input if it is a control
// character or an escape sequence (ending_key.h); a printable key is left
// for the shell. `heldKeys` are keys read already (while telling them from
// the terminal's answers), which come before what still waits; with
// `inputRead`, the caller has read all that waited, and nothing more is
// read. Where nothing can be given back to the tty the keys read are lost.
void restoreTtySession(const uint8_t* heldKeys, uint32_t heldCount, bool inputRead);

// How the screen is put back: what the pictures shown on it leave to take
// away besides the cells.
enum class RestoreKind : uint8_t {
    cells,
    // A sixel picture is erased with the screen.
    sixel,
    // kitty's pictures are deleted, and a synchronized update ended.
    kitty,
};

// Choose how the screen is put back, from then on.
void setRestoreKind(RestoreKind kind);

// Say how many answers to device attributes requests the terminal owes (set
// before a request is written) and how long one may take on this link.
// While it owes any, putting the screen back, by a signal too, first reads
// standard input until they have gone by, that long at most, so that the
// shell never reads them.
void setAnswersOwed(uint32_t count, int32_t milliseconds);

// Once the drawing thread is gone, put back the signals' actions as they
// were before, and the calling thread's signal mask.
void leaveTtySession();

// Write all of `data` to standard output, waiting for the terminal to take
// it for `milliseconds` at most; the result is false when it failed or did
// not take it all. No write waits on the terminal longer: the output is
// non-blocking for each write (and only then, as the file description is
// the shell's too). It calls only async-signal-safe functions, so it is fit
// for a signal handler.
bool writeToTerminal(const char* data, uint64_t length, int32_t milliseconds);

// A picture's text, written as the terminal takes it.
struct FrameOutput {
    const char* data = nullptr;
    uint64_t length = 0;
    uint64_t written = 0;
    sig_atomic_t handovers = 0;
};

// Start writing a picture's text, while the session shows it.
FrameOutput startFrame(const char* data, uint64_t length);

enum class FrameWrite {
    written,
    // The terminal has taken part of it: the rest is written once standard
    // output can take more (waitForTerminal).
    unfinished,
    // The frame was not (all) written: the screen is the shell's, or was set
    // up again meanwhile. The next picture is to be drawn whole.
    abandoned,
    failed,
};

// Write what the terminal takes now of the rest of `frame`, without waiting.
FrameWrite continueFrame(FrameOutput& frame);

// Read the terminal's size in cells; the result is false when it cannot be
// had.
bool readTerminalSize(uint16_t& columns, uint16_t& rows);

struct TerminalSize {
    uint16_t columns;
    uint16_t rows;
    uint16_t pixelWidth; // 0 when the terminal does not say
    uint16_t pixelHeight;
};

// Read the terminal's size in cells and in pixels, as the tty has it.
bool readTerminalPixels(TerminalSize& size);

bool isSessionShown();

struct InputWait {
    bool woken;     // `wakeFile` can be read
    bool closed;    // standard input has ended, or failed
    bool writable;  // standard output takes more
    uint32_t count; // the bytes read from standard input
};

// Wait up to `milliseconds` (-1: as long as it takes) until `wakeFile` (-1:
// none) can be read or, with `readInput`, standard input, or with `writeOutput`
// standard output can be written, and then read what waits on standard
// input into `bytes`. Standard input is left alone while the screen is the
// shell's.
InputWait waitForTerminal(int wakeFile, bool readInput, bool writeOutput, int milliseconds, uint8_t* bytes,
                          uint32_t capacity);

// Return whether a byte waits on standard input (or it has closed); nothing
// is read. The result is false while the screen is the shell's.
bool isInputWaiting();
