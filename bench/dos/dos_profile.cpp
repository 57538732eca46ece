// dodeca-dos-profile: DODECA.COM's instructions a frame, by function (a
// benchmark, not a test). It runs the image's real code in the tests'
// Unicorn harness (tests/dos/harness) with an instruction hook, over the
// set-up and the whole cycle of 360 passes (a key waits at the end of pass
// 360), and prints the mean and the slowest and fastest frame's instruction
// count, and a table by function: instructions a frame (of them, the
// iterations of rep string instructions), calls a frame and each function's
// share. instruction_profile.h says how it counts.
//
// The functions' names and address ranges come from the symbol table of
// the ELF file that the image is copied from (DODECA.elf beside
// DODECA.COM, add_com_program in platform/dos/CMakeLists.txt), where
// link-time optimisation's local functions have their symbols too; its
// loaded bytes must be the image's.
//
//   dodeca-dos-profile [--com build/dos/DODECA.COM] [--elf build/dos/DODECA.elf]
//       [--passes 360]
//
// scripts/dos-profile.sh builds the DOS programs and this first, and runs it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "elf_functions.h"
#include "harness/dos_machine.h"
#include "instruction_profile.h"

namespace {

struct Options {
    std::string com = std::string(DODECA_DOS_DIR) + "/DODECA.COM";
    std::string elf;
    uint32_t passes = 360;
};

const char* const usage =
    "usage: dodeca-dos-profile [--com FILE] [--elf FILE] [--passes N]\n"
    "DODECA.COM's instructions a frame, by function, counted in the Unicorn CPU emulator.\n"
    "  --com FILE        the .COM image (" DODECA_DOS_DIR "/DODECA.COM)\n"
    "  --elf FILE        the ELF file it is copied from, with the symbols (NAME.elf beside it)\n"
    "  --passes N        frames to count (360: the whole cycle)\n";

[[noreturn]] void failWith(const std::string& message, int status = 1)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(status);
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        std::string value;
        const size_t equals = word.find('=');
        const bool inWord = word.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inWord) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
        }
        if (word == "--help" || word == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        if (word != "--com" && word != "--elf" && word != "--passes") {
            failWith(std::string(usage) + "dodeca-dos-profile: unknown argument " + argv[i], 2);
        }
        if (!inWord) {
            if (i + 1 >= argc) {
                failWith(std::string(usage) + "dodeca-dos-profile: " + word + " needs a value", 2);
            }
            value = argv[++i];
        }
        if (word == "--com") {
            options.com = value;
        } else if (word == "--elf") {
            options.elf = value;
        } else if (word == "--passes") {
            char* end = nullptr;
            const unsigned long passes = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || passes < 1 || passes > 100000) {
                failWith(std::string(usage) + "dodeca-dos-profile: --passes needs a number from 1 up", 2);
            }
            options.passes = static_cast<uint32_t>(passes);
        }
    }
    if (options.elf.empty()) {
        options.elf = std::filesystem::path(options.com).replace_extension(".elf").string();
    }
    return options;
}

// A number with its thousands separated by commas and `decimals` places.
std::string groupThousands(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string digits = text;
    const size_t point = digits.find('.');
    const size_t integerEnd = point == std::string::npos ? digits.size() : point;
    const size_t integerStart = digits[0] == '-' ? 1 : 0;
    for (size_t at = integerEnd; at > integerStart + 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

std::string padLeft(const std::string& text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

uint64_t sumCounts(const std::vector<uint64_t>& counts)
{
    return std::accumulate(counts.begin(), counts.end(), uint64_t{0});
}

void printSummary(const InstructionProfile& profile, double seconds)
{
    const size_t frames = profile.frames.size();
    std::vector<uint64_t> totals;
    double repSum = 0;
    for (const FunctionCounts& frame : profile.frames) {
        totals.push_back(sumCounts(frame.instructions));
        repSum += static_cast<double>(sumCounts(frame.repIterations));
    }
    // The first of equal frames, as the slowest and the fastest.
    const size_t slowest =
        static_cast<size_t>(std::max_element(totals.begin(), totals.end()) - totals.begin());
    const size_t fastest =
        static_cast<size_t>(std::min_element(totals.begin(), totals.end()) - totals.begin());
    const double mean = static_cast<double>(sumCounts(totals)) / static_cast<double>(frames);
    char head[8];
    std::snprintf(head, sizeof head, "0x%04x", profile.loopHead);

    std::printf("%zu frames (passes of the loop, which starts at %s), counted in %.0f s\n", frames, head,
                seconds);
    std::printf("instructions a frame, mean:  %s   (of them rep iterations %s)\n",
                padLeft(groupThousands(mean, 0), 10).c_str(),
                groupThousands(repSum / static_cast<double>(frames), 0).c_str());
    std::printf("slowest frame:               %s   (pass %zu)\n",
                padLeft(groupThousands(static_cast<double>(totals[slowest]), 0), 10).c_str(), slowest + 1);
    std::printf("fastest frame:               %s   (pass %zu)\n",
                padLeft(groupThousands(static_cast<double>(totals[fastest]), 0), 10).c_str(), fastest + 1);
    if (profile.setupFound) {
        std::printf("set-up before the loop:      %s   (of them rep iterations %s)\n",
                    padLeft(groupThousands(static_cast<double>(sumCounts(profile.setup.instructions)), 0), 10)
                        .c_str(),
                    groupThousands(static_cast<double>(sumCounts(profile.setup.repIterations)), 0).c_str());
    } else {
        std::printf("set-up: not found\n");
    }
    std::printf("after the last key test:     %s\n",
                padLeft(groupThousands(static_cast<double>(sumCounts(profile.teardown.instructions)), 0), 10)
                    .c_str());
}

void printTable(const InstructionProfile& profile, const FunctionTable& functions)
{
    const size_t count = functions.names.size();
    const auto frames = static_cast<double>(profile.frames.size());
    std::vector<double> instructions(count);
    std::vector<double> reps(count);
    std::vector<double> calls(count);
    if (profile.frames.empty()) {
        return;
    }
    // The slowest frame's own counts stand beside the means: what has to fit
    // into one refresh is that frame, not the average.
    size_t slowest = 0;
    for (size_t n = 1; n < profile.frames.size(); ++n) {
        if (sumCounts(profile.frames[n].instructions) > sumCounts(profile.frames[slowest].instructions)) {
            slowest = n;
        }
    }
    for (size_t f = 0; f < count; ++f) {
        uint64_t i = 0;
        uint64_t r = 0;
        uint64_t c = 0;
        for (const FunctionCounts& frame : profile.frames) {
            i += frame.instructions[f];
            r += frame.repIterations[f];
            c += frame.calls[f];
        }
        instructions[f] = static_cast<double>(i) / frames;
        reps[f] = static_cast<double>(r) / frames;
        calls[f] = static_cast<double>(c) / frames;
    }
    // Summed in the order of the functions, as the shares are taken.
    double all = 0;
    double allReps = 0;
    for (size_t f = 0; f < count; ++f) {
        all += instructions[f];
        allReps += reps[f];
    }
    size_t width = std::string("function").size();
    for (const std::string& name : functions.names) {
        width = std::max(width, name.size());
    }
    std::printf("%s  %s  %s  %s  %s  %s\n", padRight("function", width).c_str(),
                padLeft("instr/frame", 11).c_str(), padLeft("of them rep", 11).c_str(),
                padLeft("calls/frame", 11).c_str(), padLeft("share", 6).c_str(),
                padLeft("in the slowest (rep)", 22).c_str());
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return instructions[a] > instructions[b]; });
    for (const size_t f : order) {
        if (instructions[f] == 0 && calls[f] == 0) {
            continue;
        }
        char share[16];
        std::snprintf(share, sizeof share, "%5.1f%%", 100 * instructions[f] / all);
        const FunctionCounts& slow = profile.frames[slowest];
        const std::string inSlowest = groupThousands(static_cast<double>(slow.instructions[f]), 0) + " (" +
                                      groupThousands(static_cast<double>(slow.repIterations[f]), 0) + ")";
        std::printf("%s  %s  %s  %s  %s  %s\n", padRight(functions.names[f], width).c_str(),
                    padLeft(groupThousands(instructions[f], 0), 11).c_str(),
                    padLeft(groupThousands(reps[f], 0), 11).c_str(),
                    padLeft(groupThousands(calls[f], 1), 11).c_str(), share, padLeft(inSlowest, 22).c_str());
    }
    std::printf("%s  %s  %s\n", padRight("all", width).c_str(), padLeft(groupThousands(all, 0), 11).c_str(),
                padLeft(groupThousands(allReps, 0), 11).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    std::vector<uint8_t> image;
    std::string error;
    if (!readImageFile(options.com, image, error)) {
        failWith(error);
    }
    FunctionTable functions;
    if (!loadElfFunctions(options.elf, image, functions, error)) {
        failWith(error);
    }
    uint16_t head = 0;
    if (!findLoopHead(image, head, error)) {
        failWith(error);
    }
    InstructionProfile profile;
    const auto started = std::chrono::steady_clock::now();
    if (!profileRun(image, functions, head, options.passes, profile, error)) {
        failWith(error);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("%s: %s bytes; symbols from %s\n", options.com.c_str(),
                groupThousands(static_cast<double>(image.size()), 0).c_str(), options.elf.c_str());
    printSummary(profile, seconds);
    std::printf("\n");
    printTable(profile, functions);
    return 0;
}
