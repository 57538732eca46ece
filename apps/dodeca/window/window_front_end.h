#pragma once

// The window front end shows the demo in an SDL window: the adapter's
// pictures appear in it at the retrace where the display picks them up, a
// key press waiting in its event queue (or a request to close it) is the key
// the program waits for, and the return to text mode closes it.

// Open the window and attach it to the emulated adapter and the keyboard
// test: `fullScreen`, a borderless window the size of the desktop (the
// screen's mode unchanged), else one placed as placeWindow says. The result
// is false, with nothing shown, when no window can be had.
bool startWindowFrontEnd(bool fullScreen);

// Close the window if it is still open.
void stopWindowFrontEnd();

// Say why startWindowFrontEnd found no window, as the start of a line of
// standard error: "no display", and when DISPLAY or WAYLAND_DISPLAY names a
// display, in brackets which named display could not be opened, or SDL's
// own error; or that the display opened is of a depth that the window
// cannot be drawn in ("the display :1 is 8 bits deep, which is not
// supported"). The text is empty when a window opened.
const char* windowFailure();
