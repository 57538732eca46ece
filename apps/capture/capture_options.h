#pragma once

#include <cstdint>
#include <string>

// CaptureOptions holds what dodeca-capture was asked for.
struct CaptureOptions {
    uint32_t passes = 0;
    std::string rawPath;  // every picture shown, one per pass
    std::string vramPath; // the four planes when the key is found
    std::string dacPath;  // the 256 DAC entries
    std::string pngPath;  // the picture shown in pass `frame`
    uint32_t frame = 0;
    std::string gifPath; // every picture shown, animated
    std::string ppmPath; // every picture shown, as PPM images one after another
    bool aspect = false; // PNG, GIF and PPM stretched to the monitor's 4:3
    bool help = false;
    bool version = false;
};

constexpr uint32_t maxPasses = 100000;

// These are the usage line, which an error message repeats, and the whole of
// --help.
extern const char captureUsage[];
extern const char captureHelp[];

// Parse argv; on failure the result is false and `error` says what is wrong.
bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string& error);
