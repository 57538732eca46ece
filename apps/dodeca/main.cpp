// dodeca runs the demo on the emulated adapter, in real time, in a window,
// or in the terminal when no window can be had. Of the command line it takes
// --fullscreen, --terminal, --help and --version; of the environment only what names a
// display and what the terminal can show.

#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/run_demo.h"
#include "dodeca/realtime_clock.h"
#include "dodeca/terminal/terminal_front_end.h"
#include "dodeca/window/window_front_end.h"
#include "host/emulated_vga.h"

namespace {

constexpr char usage[] = "usage: dodeca [--fullscreen] [--terminal=MODE] | --help | --version";

constexpr char helpText[] =
    "A real-time demo of 3D transformations: any key ends it.\n"
    "It shows in a window, or without a display in the terminal:\n"
    "  --fullscreen     the window fills the screen, the picture at 4:3 in it\n"
    "  --terminal=MODE  how the terminal shows it: auto (the default: kitty where the\n"
    "                   terminal answers kitty's graphics query, sixel where it says it\n"
    "                   has sixel and 256 colour registers and the picture fits, else\n"
    "                   blocks), kitty, sixel, or blocks (coloured character cells)\n"
    "  -h, --help       this text\n"
    "  --version        the version\n";

// A text that could not be written gives the status that the banner's
// failure gives, its output's -1 in the low 8 bits.
constexpr int writeFailed = 255;

enum class Request { run, showHelp, showVersion, refuse };

// Of the command line --help and --version are taken, each alone, and
// --fullscreen and --terminal once each. A usage error names what is wrong
// with it in one line on standard error.
Request readCommandLine(int argc, char** argv, TerminalOutput& output, bool& fullScreen)
{
    bool help = false;
    bool version = false;
    bool terminal = false;
    constexpr char terminalOption[] = "--terminal=";
    constexpr size_t terminalOptionLength = sizeof terminalOption - 1;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            help = true;
        } else if (std::strcmp(argument, "--version") == 0) {
            version = true;
        } else if (std::strcmp(argument, "--fullscreen") == 0) {
            if (fullScreen) {
                std::fprintf(stderr, "dodeca: --fullscreen given twice (%s)\n", usage);
                return Request::refuse;
            }
            fullScreen = true;
        } else if (std::strncmp(argument, terminalOption, terminalOptionLength) == 0) {
            const char* name = argument + terminalOptionLength;
            if (terminal) {
                std::fprintf(stderr, "dodeca: --terminal given twice (%s)\n", usage);
                return Request::refuse;
            }
            if (!readTerminalOutputName(name, output)) {
                std::fprintf(stderr,
                             "dodeca: unknown terminal mode '%s', not auto, kitty, sixel or blocks (%s)\n",
                             name, usage);
                return Request::refuse;
            }
            terminal = true;
        } else if (std::strcmp(argument, "--terminal") == 0) {
            std::fprintf(stderr, "dodeca: --terminal needs a mode, as --terminal=MODE (%s)\n", usage);
            return Request::refuse;
        } else {
            // An option that dodeca does not know is unknown; any other word
            // is unexpected, as dodeca takes none.
            const bool isOption = argument[0] == '-' && argument[1] != '\0';
            std::fprintf(stderr, "dodeca: %s argument '%s' (%s)\n", isOption ? "unknown" : "unexpected",
                         argument, usage);
            return Request::refuse;
        }
    }
    if (help && version) {
        std::fprintf(stderr, "dodeca: --help and --version cannot be combined (%s)\n", usage);
        return Request::refuse;
    }
    if ((help || version) && terminal) {
        std::fprintf(stderr, "dodeca: --terminal and --%s cannot be combined (%s)\n",
                     help ? "help" : "version", usage);
        return Request::refuse;
    }
    if ((help || version) && fullScreen) {
        std::fprintf(stderr, "dodeca: --fullscreen and --%s cannot be combined (%s)\n",
                     help ? "help" : "version", usage);
        return Request::refuse;
    }
    if (help) {
        return Request::showHelp;
    }
    return version ? Request::showVersion : Request::run;
}

// The status of a text that `printed` began to write. It is flushed here,
// so that a failed write is seen while the status can still say so.
int finishText(int printed)
{
    return printed >= 0 && std::fflush(stdout) == 0 ? 0 : writeFailed;
}

} // namespace

int main(int argc, char** argv)
{
    // A closed pipe on standard output is then a failing write, which the
    // banner (and the help or the version) reports as status 255, instead of
    // a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    TerminalOutput output = TerminalOutput::automatic;
    bool fullScreen = false;
    switch (readCommandLine(argc, argv, output, fullScreen)) {
    case Request::showHelp: return finishText(std::printf("%s\n%s", usage, helpText));
    case Request::showVersion: return finishText(std::printf("dodeca %s\n", DODECA_VERSION));
    case Request::refuse: return 2;
    case Request::run: break;
    }
    resetEmulatedVga();
    if (!startWindowFrontEnd(fullScreen) && !startTerminalFrontEnd(output)) {
        std::fprintf(stderr, "dodeca: %s, and %s\n", windowFailure(), terminalFailure());
        return 1;
    }
    setVgaClock(makeRealtimeClock());
    const int16_t result = runDemo();
    stopWindowFrontEnd();
    stopTerminalFrontEnd();
    return static_cast<uint8_t>(result);
}
