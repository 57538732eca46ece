#pragma once

#include <stdint.h>

// The terminal as the demo uses it, and its return to how the shell had it.
// The screen is restored by the one thread that draws (so that no frame can
// follow the restoring sequence), and so is it when the process is ended by
// SIGINT, SIGTERM, SIGHUP or SIGQUIT, or stopped by SIGTSTP: those are taken
// by that thread only, as is SIGCONT, which sets the screen up again.

// Save the tty's mode and switch it to non-canonical input without echo
// and without flow control, at once and without flushing what was typed;
// set up the restoring on those signals (those not inherited as ignored)
// and keep them off the calling thread. False when standard input is not a
// terminal whose mode can be read.
bool enterTtySession();

// In the drawing thread, first thing: take the signals here.
void acceptSessionSignals();

// The alternate screen, the cursor hidden, the screen cleared.
void writeSessionStart();

// True once after the screen was set up again on SIGCONT: what was drawn
// before is gone, the next picture is to be drawn whole.
bool takeRedrawRequest();

// Leave the alternate screen, show the cursor, put the tty's mode back.
void restoreTtySession();

// After the drawing thread is gone: the signals' actions as they were
// before, and the calling thread's signal mask.
void leaveTtySession();

// Write all of `data` to standard output; false once the terminal fails.
// Only write(2): fit for a signal handler.
bool writeToTerminal(const char* data, uint64_t length);

// The terminal's size in cells; false when it cannot be had.
bool readTerminalSize(uint16_t& columns, uint16_t& rows);

// A byte waits on standard input (or it has closed); nothing is read.
bool isInputWaiting();
