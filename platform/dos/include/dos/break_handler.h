#pragma once

// Ctrl-C and Ctrl-Break: DOS finds them when the keyboard test asks for the
// console's status, and calls interrupt 23h, whose default ends the program.
// This handler first gives the screen back (text mode 03h), then has DOS
// end the program as its default handler would, without the banner. DOS
// restores the vector when the program ends.
extern "C" void installBreakHandler();
