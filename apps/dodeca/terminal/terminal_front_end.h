#pragma once

// The demo in the terminal, for when no window can be had: the pictures
// drawn in character cells by a thread of their own, as fast as the terminal
// takes them — a picture that comes while one is being written replaces the
// one waiting, so the emulated adapter is never held up — and a byte waiting
// on standard input as the key. The return to text mode restores the
// terminal before the banner.

// False, with the terminal untouched, when standard input and output are
// not both a terminal, or TERM says it cannot show a picture. The colours
// and the kind of cell are chosen here, once, from COLORTERM and the
// locale's character set (chooseTerminalMode).
bool startTerminalFrontEnd();

// Restore the terminal if the front end is still running.
void stopTerminalFrontEnd();

// Why startTerminalFrontEnd returned false, to follow "no display, and ";
// empty when it did not.
const char* terminalFailure();
