#pragma once

// The window front end shows the demo in an SDL window: the adapter's
// pictures appear in it at the retrace where the display picks them up, a
// key press waiting in its event queue (or a request to close it) is the key
// the program waits for, and the return to text mode closes it.

// Open the window and attach it to the emulated adapter and the keyboard
// test. The result is false, with nothing shown, when no window can be had.
bool startWindowFrontEnd();

// Close the window if it is still open.
void stopWindowFrontEnd();

// Say why startWindowFrontEnd found no window when DISPLAY or
// WAYLAND_DISPLAY names a display: which named display could not be
// opened, or SDL's own error. The text is empty when neither names one or
// a window opened.
const char* windowFailure();
