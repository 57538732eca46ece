#pragma once

#include <stdint.h>

// The terminal is told to draw with these modes, chosen from what it says of
// itself.

enum class ColourMode : uint8_t {
    // xterm's 256-colour palette (`38;5;N`), which nearly every terminal of
    // today has, is the safe choice when the terminal does not say more.
    palette256,
    // 24-bit colour (`38;2;R;G;B`) is for a terminal that says it has it.
    direct24,
};

enum class CellMode : uint8_t {
    // Two pixels a cell, one above the other, as an upper half block
    // (U+2580), need a UTF-8 terminal.
    halfBlocks,
    // One pixel a cell, a space on the pixel's colour, is plain ASCII, for a
    // character set without the half block.
    wholeCells,
};

struct TerminalMode {
    ColourMode colours;
    CellMode cells;
    bool operator==(const TerminalMode&) const = default;
};

// Say whether a terminal whose TERM is `term` (null when unset) can show the
// picture: not when TERM is unset or empty, nor `dumb`, which by its
// definition takes no escape sequences at all.
bool canDrawOnTerm(const char* term);

// Choose the colours from COLORTERM (null when unset): 24-bit for
// `truecolor` or `24bit`, the values terminals that have it set, else the
// 256-colour palette. Choose the cells from the locale's character set (as
// nl_langinfo names it; empty when unknown): half blocks in UTF-8, else
// whole cells.
TerminalMode chooseTerminalMode(const char* colorTerm, const char* codeset);

// How the picture reaches the terminal: as character cells, or as pixels by
// one of the two graphics protocols terminals have.
enum class TerminalOutput : uint8_t {
    // Chosen from the terminal's answers when the front end starts.
    automatic,
    // Cells, with the colours and the kind of cell of TerminalMode.
    blocks,
    // DEC sixel graphics, as the VT340 had them (xterm -ti vt340, mlterm,
    // foot, WezTerm).
    sixel,
    // The kitty graphics protocol (kitty, WezTerm, ghostty).
    kitty,
};

// Read the name given to --terminal (`auto`, `blocks`, `sixel`, `kitty`);
// the result is false for any other.
bool readTerminalOutputName(const char* name, TerminalOutput& output);

struct TerminalReplies;

// Choose the output from the terminal's answers: kitty when the graphics
// query was answered OK, sixel when the device attributes list sixel, at
// least 256 colour registers are said and a picture of 320 by 200 fits
// into the `width` by `height` pixels it may take, else cells.
TerminalOutput chooseTerminalOutput(const TerminalReplies& replies, uint32_t width, uint32_t height);
