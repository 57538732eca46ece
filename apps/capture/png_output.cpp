/*
 * Encodes palette-index pictures as PNG through libpng, whose bytes reach an OutputFile by way of
 * a write callback. The entry function owns the libpng structs and frees them on success and
 * failure alike, while the encoding runs in a function of its own, where libpng's errors land.
 */
#include "capture/png_output.h"

#include <csetjmp>
#include <png.h>

namespace {

void writeToOutput(png_structp png, png_bytep data, png_size_t length)
{
    // The result is dropped: the OutputFile keeps its first write error and refuses later writes,
    // so encoding runs on and may still return true.
    writeOutput(*static_cast<OutputFile*>(png_get_io_ptr(png)), data, length);
}

void flushOutput(png_structp)
{
    // The output is flushed when it is put in place.
}

// libpng reports by longjmp: nothing here may need a destructor.
bool encode(png_structp png, png_infop info, const uint8_t* pixels, uint32_t width, uint32_t height,
            const PaletteRgb& palette)
{
    // An error in a libpng call below jumps back here with a nonzero value.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = {palette.entries[i][0], palette.entries[i][1], palette.entries[i][2]};
    }
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (uint32_t row = 0; row < height; ++row) {
        png_write_row(png, pixels + row * width);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

bool writeIndexedPng(OutputFile& file, const uint8_t* pixels, uint32_t width, uint32_t height,
                     const PaletteRgb& palette, std::string& error)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info != nullptr) {
        png_set_write_fn(png, &file, writeToOutput, flushOutput);
        written = encode(png, info, pixels, width, height, palette);
    }
    // Also reached with null pointers after a failed creation, which libpng accepts.
    png_destroy_write_struct(&png, &info);
    if (!written) {
        error = "libpng could not encode the picture";
    }
    return written;
}
