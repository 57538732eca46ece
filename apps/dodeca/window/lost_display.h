#pragma once

// When the X server ends in the middle of the run (it is killed, or shut
// down), Xlib finds the connection broken at the next request and calls its
// I/O error handler, whose default prints Xlib's own message and exits.
// This puts dodeca's handler there instead: one line on standard error that
// names the display, then status 1. Xlib keeps one handler for the whole
// process, so it serves SDL's connection, which is made through the same
// libX11. Call it once SDL's video has started on its x11 driver.
void installLostDisplayHandler();
