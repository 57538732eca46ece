// dodeca: the demo on the emulated adapter, in real time, in a window, or
// in the terminal when no window can be had. Nothing from the command line
// or the environment is looked at.

#include <cstdio>
#include <unistd.h>

#include "app/run_demo.h"
#include "platform/host/emulated_vga.h"
#include "platform/host/frontend/realtime_clock.h"
#include "platform/host/frontend/terminal/terminal_front_end.h"
#include "platform/host/frontend/window/window_front_end.h"

int main()
{
    resetEmulatedVga();
    if (!startWindowFrontEnd() && !startTerminalFrontEnd()) {
        const char* missing = isatty(STDOUT_FILENO) == 0 ? "output" : "input";
        std::fprintf(stderr, "dodeca: no display, and standard %s is not a terminal\n", missing);
        return 1;
    }
    setVgaClock(makeRealtimeClock());
    const int16_t result = runDemo();
    stopWindowFrontEnd();
    stopTerminalFrontEnd();
    return static_cast<uint8_t>(result);
}
