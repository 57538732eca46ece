#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/output_file.h"
#include "capture/palette_rgb.h"

struct GifFileType;

// A GifStream writes an animated GIF frame by frame as the pictures arrive,
// so that a run of any length needs only the picture last written. Each
// frame after the first carries only the rectangle that changed, with the
// pixels that kept their colour made transparent; a frame whose palette
// changed is written whole, with a colour table of its own when it differs
// from the first frame's.
struct GifStream {
    GifStream() = default;
    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;
    ~GifStream();

    OutputFile* file = nullptr;
    GifFileType* gif = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> shown; // the picture as the frames so far leave it
    std::vector<uint8_t> line;
    PaletteRgb firstPalette{};
    PaletteRgb shownPalette{};
    int gifError = 0;
};

// Start a looping GIF of width x height pictures into `file`.
void startGifStream(GifStream& stream, OutputFile& file, uint32_t width, uint32_t height);

// Add a picture that stays `delay` hundredths of a second. The result is
// false, with `error` set, when giflib gives up.
bool addGifFrame(GifStream& stream, const uint8_t* pixels, const PaletteRgb& palette, uint16_t delay,
                 std::string& error);

// Write the trailer. The result is false, with `error` set, when giflib
// gives up or no frame was added.
bool finishGifStream(GifStream& stream, std::string& error);
