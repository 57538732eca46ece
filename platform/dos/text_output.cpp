#include "dos/dos_services.h"
#include "platform/console.h"

namespace {

constexpr char lineEnd[2] = {'\r', '\n'};

// Write the whole piece or nothing: a short write (a full disk) fails the
// output just as an error does.
bool writeAll(const char* data, uint16_t length)
{
    return length == 0 || writeHandle(standardOutput, data, length) == length;
}

} // namespace

int16_t printText(const char* text)
{
    // DOS text output ends a line with CR LF; every "\n" becomes the pair.
    // The result counts the characters of the text, as formatted output does.
    int16_t characters = 0;
    const char* piece = text;
    for (const char* c = text;; ++c) {
        if (*c == '\0' || *c == '\n') {
            if (!writeAll(piece, static_cast<uint16_t>(c - piece))) {
                return -1;
            }
            if (*c == '\0') {
                return characters;
            }
            if (!writeAll(lineEnd, sizeof lineEnd)) {
                return -1;
            }
            piece = c + 1;
        }
        ++characters;
    }
}
