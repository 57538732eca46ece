/*
 * Turns the command line into a CaptureOptions, or into an error text and a false return. One pass
 * over the arguments takes each flag with the value after it; checks that need the whole line, a
 * missing --passes and two outputs naming one file, wait until the loop ends. The first problem
 * found ends parsing, and options may then be partly filled.
 */
#include "capture/capture_options.h"

#include <cstring>
#include <filesystem>
#include <system_error>

const char captureUsage[] = "usage: dodeca-capture --passes N [--raw FILE] [--vram FILE] [--dac FILE]";

namespace {

// Digits only, no sign, no spaces, within 1 to maxPasses.
bool parsePasses(const char* text, uint32_t& passes)
{
    // Six digits give at most 999999, so the sum below cannot overflow. Length counts leading
    // zeros: "000005" is read as 5, "0000005" is refused.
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
    if (value < 1 || value > maxPasses) {
        return false;
    }
    passes = value;
    return true;
}

// Two names of one file (./a and a, or a link and its target) would make two
// outputs overwrite each other.
bool nameSameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    const std::filesystem::path first = std::filesystem::weakly_canonical(std::filesystem::absolute(a), error);
    if (error) {
        return a == b;
    }
    const std::filesystem::path second = std::filesystem::weakly_canonical(std::filesystem::absolute(b), error);
    if (error) {
        return a == b;
    }
    // Equal paths settle it even when neither file exists yet; equivalent() adds existing files
    // reached by different names, such as hard links, and gives false on error.
    return first == second || std::filesystem::equivalent(first, second, error);
}

} // namespace

bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string& error)
{
    // Clears old paths, which would otherwise be reported below as given twice.
    options = CaptureOptions{};
    bool havePasses = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Help returns at once, so --passes may be missing, but an error in an earlier argument
        // still wins.
        if (flag == "--help" || flag == "-h") {
            options.help = true;
            return true;
        }
        std::string* path = nullptr;
        if (flag == "--raw") {
            path = &options.rawPath;
        } else if (flag == "--vram") {
            path = &options.vramPath;
        } else if (flag == "--dac") {
            path = &options.dacPath;
        } else if (flag != "--passes") {
            error = "unknown argument '" + flag + "'";
            return false;
        }
        if (i + 1 >= argc) {
            error = flag + " needs a value";
            return false;
        }
        // The value is taken as it stands, even if it looks like a flag: "--raw --vram" names a
        // file "--vram".
        const char* value = argv[++i];
        // Unknown flags have already returned, so a null path here means --passes.
        if (path == nullptr) {
            if (havePasses) {
                error = "--passes given twice";
                return false;
            }
            if (!parsePasses(value, options.passes)) {
                error = "--passes needs a whole number from 1 to 100000, not '" + std::string(value) + "'";
                return false;
            }
            havePasses = true;
            continue;
        }
        // A non-empty path marks the flag as seen, which holds because empty names are refused
        // below.
        if (!path->empty()) {
            error = flag + " given twice";
            return false;
        }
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
    const std::string* paths[] = {&options.rawPath, &options.vramPath, &options.dacPath};
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            if (!paths[a]->empty() && !paths[b]->empty() && nameSameFile(*paths[a], *paths[b])) {
                error = "the same file '" + *paths[a] + "' is given for two outputs";
                return false;
            }
        }
    }
    return true;
}
