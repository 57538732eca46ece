/*
 * Turns the command line of dodeca-capture into a CaptureOptions, or into one error message.
 * parseCaptureOptions reads the arguments from left to right, stores file names through the
 * pointer that pathOption returns and numbers through parseCount, and stops at the first mistake.
 * Rules that involve two options wait until everything is read, since options may come in any
 * order; checkCombination applies them last. Its search for two outputs on one file asks the file
 * system through findFinalName, but no output is opened or created here.
 */
#include "capture/capture_options.h"

#include <cstring>
#include <unistd.h>

#include "capture/final_name.h"

// A macro, because adjacent string literals are joined at compile time: captureUsage and the start
// of captureHelp share this one text. It ends without a newline, so that main can print it in
// parentheses after an error.
#define CAPTURE_USAGE                                                                                        \
    "usage: dodeca-capture --passes N [--raw FILE] [--vram FILE] [--dac FILE]"                               \
    " [--png FILE --frame K] [--gif FILE] [--ppm FILE] [--aspect]"

const char captureUsage[] = CAPTURE_USAGE;

const char captureHelp[] = CAPTURE_USAGE
    "\n"
    "       dodeca-capture --help | --version\n"
    "The dodeca demo headless, with a virtual clock, for N passes numbered 0 to N-1;\n"
    "a key comes at the end of the last, pass N-1.\n"
    "  --passes N       run exactly N passes, 1 to 100000\n"
    "  --raw FILE       the N pictures shown, 64,000 palette indices each\n"
    "  --vram FILE      the four video memory planes at the end, 65,536 bytes each\n"
    "  --dac FILE       the 256 palette entries, red, green, blue, 0 to 63 each\n"
    "  --png FILE       the picture shown in pass K (--frame K, 0 <= K < N) as a PNG\n"
    "  --gif FILE       the pictures shown as an animated GIF\n"
    "  --ppm FILE       the N pictures shown as binary PPM images, one after another\n"
    "  --aspect         the PNG, GIF and PPM pictures stretched to the monitor's 4:3\n"
    "  -h, --help       this text\n"
    "  --version        the version\n"
    "A FILE of - is standard output; the banner then goes to standard error.\n"
    "The status is the program's, 35; 2 on a bad argument or an output that cannot be written;\n"
    "255 when the banner, the help or the version cannot be written.\n";

namespace {

// A count is digits only: no sign, no spaces, at most six of them.
bool parseCount(const char* text, uint32_t& count)
{
    // The length is limited before any arithmetic: six digits give at most 999999, which cannot
    // overflow a uint32_t. Leading zeros count towards the six, so 000070 is 70 but 0000070 is
    // refused.
    if (*text == '\0' || std::strlen(text) > 6) {
        return false;
    }
    uint32_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint32_t>(*c - '0');
    }
    // The caller's count changes only on success; refused text leaves it as it was.
    count = value;
    return true;
}

// The result points into options, so the caller can see through it whether the flag was given
// before (the string is not empty) and then store the name. It is nullptr for --passes and --frame
// as well as for an unknown argument; the caller tells these apart.
std::string* pathOption(CaptureOptions& options, const std::string& flag)
{
    if (flag == "--raw") {
        return &options.rawPath;
    }
    if (flag == "--vram") {
        return &options.vramPath;
    }
    if (flag == "--dac") {
        return &options.dacPath;
    }
    if (flag == "--png") {
        return &options.pngPath;
    }
    if (flag == "--gif") {
        return &options.gifPath;
    }
    if (flag == "--ppm") {
        return &options.ppmPath;
    }
    return nullptr;
}

// The options are checked together once all of them are read. Two names of
// one file would make two outputs overwrite each other, and the file a name
// ends up as need not exist yet: a link to out.bin, where out.bin is still to
// be made, is out.bin all the same. So each name is followed as its output
// follows it, to the folder that will hold the file and the final name in
// it, even when the last link dangles.
bool nameSameFile(const std::string& a, const std::string& b)
{
    // "-" is standard output, which /dev/stdout names too.
    FinalName first;
    FinalName second;
    // The second lookup is skipped when the first fails. A lookup that failed or never ran leaves
    // directory at -1, so the loop below closes just the folders that were opened.
    const bool found = findFinalName(a == "-" ? "/dev/stdout" : a, first) == 0 &&
                       findFinalName(b == "-" ? "/dev/stdout" : b, second) == 0;
    // A name that leads nowhere fails when its output is opened; only the
    // same name twice is the same file then.
    const bool same = found ? nameOneFile(first, second) : a == b;
    // The folders must stay open until nameOneFile has returned, as it compares them with fstat
    // when either file does not exist yet.
    for (const int folder : {first.directory, second.directory}) {
        if (folder >= 0) {
            ::close(folder);
        }
    }
    return same;
}

bool checkCombination(const CaptureOptions& options, bool haveFrame, std::string& error)
{
    if (haveFrame && options.pngPath.empty()) {
        error = "--frame needs --png";
        return false;
    }
    if (!haveFrame && !options.pngPath.empty()) {
        error = "--png needs --frame";
        return false;
    }
    // With --passes 10 the last valid frame is 9, so --frame 10 is refused. The parser has already
    // required at least one pass, so passes - 1 in the message cannot wrap round.
    if (haveFrame && options.frame >= options.passes) {
        error = "--frame " + std::to_string(options.frame) + " is not a pass of the run: passes are 0 to " +
                std::to_string(options.passes - 1);
        return false;
    }
    // A new output option must be added to this list as well as to pathOption, or its file is not
    // compared with the others.
    const std::string* paths[] = {&options.rawPath, &options.vramPath, &options.dacPath,
                                  &options.pngPath, &options.gifPath,  &options.ppmPath};
    constexpr int pathCount = sizeof paths / sizeof paths[0];
    for (int a = 0; a < pathCount; ++a) {
        // Starting b after a compares each pair once and no path with itself: six paths make 15
        // pairs. An empty path is an output not asked for.
        for (int b = a + 1; b < pathCount; ++b) {
            if (!paths[a]->empty() && !paths[b]->empty() && nameSameFile(*paths[a], *paths[b])) {
                error = "the same file '" + *paths[a] + "' is given for two outputs";
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string& error)
{
    // The paths must start empty, as a path that is not empty is taken below for a flag given
    // twice.
    options = CaptureOptions{};
    bool havePasses = false;
    bool haveFrame = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            // Help ends the parse at once, so --passes may be missing and later arguments are not
            // looked at; a mistake before it has already been reported.
            options.help = true;
            return true;
        }
        if (flag == "--version") {
            options.version = true;
            return true;
        }
        if (flag == "--aspect") {
            if (options.aspect) {
                error = "--aspect given twice";
                return false;
            }
            options.aspect = true;
            continue;
        }
        std::string* path = pathOption(options, flag);
        if (path == nullptr && flag != "--passes" && flag != "--frame") {
            error = "unknown argument '" + flag + "'";
            return false;
        }
        if (i + 1 >= argc) {
            error = flag + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like, which lets - through as a file
        // name. Advancing i keeps the loop from reading it as a flag.
        const char* value = argv[++i];
        if (flag == "--passes") {
            if (havePasses) {
                error = "--passes given twice";
                return false;
            }
            if (!parseCount(value, options.passes) || options.passes < 1 || options.passes > maxPasses) {
                error = "--passes needs a whole number from 1 to 100000, not '" + std::string(value) + "'";
                return false;
            }
            havePasses = true;
            continue;
        }
        if (flag == "--frame") {
            if (haveFrame) {
                error = "--frame given twice";
                return false;
            }
            // Only the form is checked here, as --passes may still follow; checkCombination
            // compares the two numbers.
            if (!parseCount(value, options.frame)) {
                error = "--frame needs a pass number from 0 up, not '" + std::string(value) + "'";
                return false;
            }
            // The frame number cannot itself show that it was given, since 0 is both its default
            // and a valid pass.
            haveFrame = true;
            continue;
        }
        if (!path->empty()) {
            error = flag + " given twice";
            return false;
        }
        // An empty name would look like a flag never given, and the output would be left out
        // without a word.
        if (*value == '\0') {
            error = flag + " needs a file name";
            return false;
        }
        *path = value;
    }
    if (!havePasses) {
        error = "--passes is missing";
        return false;
    }
    return checkCombination(options, haveFrame, error);
}
