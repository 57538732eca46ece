#pragma once

#include "dodeca/terminal/terminal_mode.h"

// The terminal front end shows the demo when no window can be had: a thread
// of its own draws the pictures, in pixels where the terminal has sixel or
// kitty's graphics, else in character cells, as fast as the terminal takes
// them — a picture that comes while one is being written replaces the one
// waiting, so the emulated adapter is never held up — and a byte waiting on
// standard input (other than the terminal's answers) is the key. The
// return to text mode restores the terminal before the banner.

// Start the front end, with `output` (automatic: the terminal is asked, by
// that thread, before the first picture). The result is false, with the
// terminal untouched, when standard input and output are not both a
// terminal, or TERM says it cannot show a picture. The colours and the kind
// of cell are chosen here, once, from COLORTERM and the locale's character
// set (chooseTerminalMode).
bool startTerminalFrontEnd(TerminalOutput output);

// Restore the terminal if the front end is still running.
void stopTerminalFrontEnd();

// Say why startTerminalFrontEnd returned false, to follow "no display, and
// "; the text is empty when it did not.
const char* terminalFailure();
