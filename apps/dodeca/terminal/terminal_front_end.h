#pragma once

// The demo in the terminal, for when no window can be had: the pictures
// drawn with half blocks by a thread of their own, as fast as the terminal
// takes them — a picture that comes while one is being written replaces the
// one waiting, so the emulated adapter is never held up — and a byte waiting
// on standard input as the key. The return to text mode restores the
// terminal before the banner.

// False, with the terminal untouched, when standard input and output are
// not both a terminal.
bool startTerminalFrontEnd();

// Restore the terminal if the front end is still running.
void stopTerminalFrontEnd();
