/*
 * Settles whether and how pictures can be drawn from the strings and answers passed in; nothing
 * here reads the environment or the terminal, and no state is kept.
 */
#include "dodeca/terminal/terminal_mode.h"

#include <cstring>
#include <strings.h>

#include "dodeca/terminal/terminal_replies.h"
#include "host/emulated_vga.h"

bool canDrawOnTerm(const char* term)
{
    return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

TerminalMode chooseTerminalMode(const char* colorTerm, const char* codeset)
{
    // This match is exact, so `TrueColor` gets the 256-colour palette, while the character set
    // below is compared without regard to case.
    const bool direct = colorTerm != nullptr &&
                        (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0);
    // The C library names it UTF-8; other spellings come from elsewhere.
    const bool utf8 =
        codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    return TerminalMode{direct ? ColourMode::direct24 : ColourMode::palette256,
                        utf8 ? CellMode::halfBlocks : CellMode::wholeCells};
}

bool readTerminalOutputName(const char* name, TerminalOutput& output)
{
    struct Name {
        const char* text;
        TerminalOutput output;
    };
    constexpr Name names[] = {{"auto", TerminalOutput::automatic},
                              {"blocks", TerminalOutput::blocks},
                              {"sixel", TerminalOutput::sixel},
                              {"kitty", TerminalOutput::kitty}};
    // `output` is written only on a match, so an unknown name leaves the caller's value alone;
    // `name` must not be null.
    for (const Name& n : names) {
        if (std::strcmp(name, n.text) == 0) {
            output = n.output;
            return true;
        }
    }
    return false;
}

TerminalOutput chooseTerminalOutput(const TerminalReplies& replies, uint32_t width, uint32_t height)
{
    if (replies.kittyGraphics) {
        return TerminalOutput::kitty;
    }
    // The palette is the DAC's 256 entries, each its own register.
    if (replies.sixel && replies.colourRegisters >= 256 && width >= pictureWidth && height >= pictureHeight) {
        // A register count the terminal did not report is 0, so listing sixel alone is not enough
        // and gives cells.
        return TerminalOutput::sixel;
    }
    return TerminalOutput::blocks;
}
