#include "dodeca/terminal/terminal_mode.h"

#include <cstring>
#include <strings.h>

bool canDrawOnTerm(const char* term)
{
    return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

TerminalMode chooseTerminalMode(const char* colorTerm, const char* codeset)
{
    const bool direct = colorTerm != nullptr &&
                        (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0);
    // The C library names it UTF-8; other spellings come from elsewhere.
    const bool utf8 =
        codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    return TerminalMode{direct ? ColourMode::direct24 : ColourMode::palette256,
                        utf8 ? CellMode::halfBlocks : CellMode::wholeCells};
}
