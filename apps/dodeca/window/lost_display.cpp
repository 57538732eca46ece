#include "dodeca/window/lost_display.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <unistd.h>

namespace {

constexpr char linePrefix[] = "dodeca: the display";
constexpr char lineSuffix[] = " went away; the run ends\n";

// A display name longer than this is cut short; the line still ends.
constexpr size_t lineCapacity = 256;

size_t appendText(char* line, size_t length, const char* text, size_t capacity)
{
    while (*text != '\0' && length < capacity) {
        line[length++] = *text++;
    }
    return length;
}

void writeAll(const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// Xlib calls this from inside whichever call found the connection gone,
// with its own state and SDL's half done: only write and _exit are safe
// here, and neither the banner nor any other buffered output is due, as the
// run did not end by a key. Should it return, Xlib ends the process itself,
// with exit, and says so in its own words. Nothing of the terminal needs
// putting back: the window and the terminal front end never run together,
// so the tty is as it was.
[[noreturn]] int endRunOnLostDisplay(Display* display)
{
    char line[lineCapacity];
    const size_t suffixLength = sizeof lineSuffix - 1;
    size_t length = appendText(line, 0, linePrefix, lineCapacity);
    // DisplayString reads a field of the display and calls nothing; it is the
    // name the connection was opened with, as DISPLAY gave it.
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    if (name != nullptr && name[0] != '\0') {
        length = appendText(line, length, " ", lineCapacity - suffixLength);
        length = appendText(line, length, name, lineCapacity - suffixLength);
    }
    length = appendText(line, length, lineSuffix, lineCapacity);
    writeAll(line, length);
    _exit(1);
}

} // namespace

void installLostDisplayHandler()
{
    XSetIOErrorHandler(endRunOnLostDisplay);
}
