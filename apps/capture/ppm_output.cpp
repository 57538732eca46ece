/*
 * Turns palette-index pictures into PPM images, one after another in an OutputFile; startPpmStream
 * must come first, as addPpmImage relies on its size and buffer.
 */
#include "capture/ppm_output.h"

#include <string>

void startPpmStream(PpmStream& stream, OutputFile& file, uint32_t width, uint32_t height)
{
    stream.file = &file;
    stream.width = width;
    stream.height = height;
    // Widened to size_t before multiplying; 320x240 takes 230400 bytes.
    stream.rgb.resize(size_t{width} * height * 3);
}

void addPpmImage(PpmStream& stream, const uint8_t* pixels, const PaletteRgb& palette)
{
    const std::string header =
        "P6\n" + std::to_string(stream.width) + " " + std::to_string(stream.height) + "\n255\n";
    const size_t count = size_t{stream.width} * stream.height;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* colour = palette.entries[pixels[i]];
        stream.rgb[3 * i] = colour[0];
        stream.rgb[3 * i + 1] = colour[1];
        stream.rgb[3 * i + 2] = colour[2];
    }
    // If the header fails, writeOutput refuses the pixels too.
    writeOutput(*stream.file, header.data(), header.size());
    writeOutput(*stream.file, stream.rgb.data(), stream.rgb.size());
}
