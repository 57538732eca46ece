// dodeca runs the demo on the emulated adapter, in real time, in a window,
// or in the terminal when no window can be had. Of the command line it takes
// only --help and --version; of the environment only what names a display
// and what the terminal can show.

#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/run_demo.h"
#include "dodeca/realtime_clock.h"
#include "dodeca/terminal/terminal_front_end.h"
#include "dodeca/window/window_front_end.h"
#include "host/emulated_vga.h"

namespace {

constexpr char usage[] = "usage: dodeca [--help | --version]";

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            std::printf("%s\nA real-time demo of 3D transformations: any key ends it.\n", usage);
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("dodeca %s\n", DODECA_VERSION);
            return 0;
        }
        std::fprintf(stderr, "dodeca: unknown argument '%s' (%s)\n", argv[1], usage);
        return 2;
    }
    // A closed pipe on standard output is then a failing write, which the
    // banner reports as status 255, instead of a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    resetEmulatedVga();
    if (!startWindowFrontEnd() && !startTerminalFrontEnd()) {
        const char* reason = windowFailure();
        if (reason[0] != '\0') {
            std::fprintf(stderr, "dodeca: no display (%s), and %s\n", reason, terminalFailure());
        } else {
            std::fprintf(stderr, "dodeca: no display, and %s\n", terminalFailure());
        }
        return 1;
    }
    setVgaClock(makeRealtimeClock());
    const int16_t result = runDemo();
    stopWindowFrontEnd();
    stopTerminalFrontEnd();
    return static_cast<uint8_t>(result);
}
