#pragma once

#include <stdint.h>
#include <string>
#include <vector>

#include "dodeca/terminal/half_block.h"
#include "dodeca/terminal/kitty_picture.h"
#include "dodeca/terminal/pixel_layout.h"
#include "dodeca/terminal/terminal_mode.h"
#include "dodeca/terminal/terminal_palette.h"
#include "dodeca/terminal/terminal_replies.h"
#include "dodeca/terminal/tty_session.h"
#include "host/emulated_vga.h"

// The picture reaches the terminal in one of three ways, chosen once before
// the first picture: in cells (blocks), in sixel, or in kitty's graphics.
// Each is the same few functions; what each keeps of the screen is its own.

// The picture in cells: the last one the terminal took all of, and the one
// being sent, for which only the cells that changed are written.
struct CellScreen {
    TerminalMode mode;
    TerminalPalette palette;
    TerminalLayout layout;
    std::vector<CellColours> cells;
    std::vector<CellColours> shown;
};

// The picture in pixels, and the terminal's size as its place was worked
// out for.
struct PixelScreen {
    PixelLayout layout{};
    TerminalSize size{};
    uint16_t cellWidth = 10; // when neither the tty nor the terminal says
    uint16_t cellHeight = 20;
    KittyScratch kitty;
    uint32_t kittyImage = 1; // the image the next picture is sent as: 1 and 2 in turn
};

struct TerminalScreen {
    // A whole picture is on the screen: the next sends only the cells that
    // changed, or goes where it is without clearing it first.
    bool hasShown = false;
    CellScreen cells;
    PixelScreen pixels;
};

// What a picture is composed from besides the screen.
struct PictureSource {
    const VgaPicture& picture;
    TerminalSize size; // as the tty has it now
    const TerminalReplies& replies;
    // The terminal answers the request that follows each picture: it can be
    // asked again what changes with its window.
    bool paced;
};

struct PictureOutput {
    // What it asks of the terminal where the pictures are not paced on its
    // answers: its input read for the whole run all the same (pixels), or
    // only while an answer to the queries is owed, the keys then staying on
    // the tty (cells).
    bool readsInputUnpaced;
    // Append the text of a picture to `text`, which is empty; the result is
    // false when there is nothing to send (zlib failed on kitty's).
    bool (*compose)(const PictureSource& source, TerminalScreen& screen, std::string& text);
    // The terminal has taken all of the picture: it is the one shown.
    void (*finish)(TerminalScreen& screen);
    // What is sent to put the screen back, from the first picture on.
    RestoreKind restore;
};

// The output that draws as `output` (blocks, sixel or kitty; not automatic,
// which is chosen before the first picture).
const PictureOutput& findPictureOutput(TerminalOutput output);

// Take the cells' size in pixels from the tty's `size` where it says (a
// border the terminal counts in is less than a cell), else from what the
// terminal answered to the queries.
void takeStartCellSize(PixelScreen& pixels, const TerminalSize& size, const TerminalReplies& replies);

// The text area as the pixels' size has it.
TextArea findTextArea(const PixelScreen& pixels);
