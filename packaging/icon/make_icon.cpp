// dodeca-make-icon makes the menu icon from one of the demo's own pictures:
//   dodeca-make-icon PICTURE SIZE ICON
// PICTURE is an 8-bit indexed PNG of the adapter's picture as
// `dodeca-capture --png` writes it, 320x200 with the DAC's palette. The
// solid is every pixel of the blue ramp; ICON becomes a SIZE x SIZE RGBA PNG
// of the solid alone, centred with a margin, the rest transparent. The
// build runs it for each size of the icon theme; it is not installed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <png.h>
#include <string>
#include <vector>

#include "vga/palette.h"

namespace {

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> indices; // row after row
    uint8_t colours[256][3] = {};
};

// The part of the picture that the solid covers, in whole pixels, last
// column and row included.
struct PixelBox {
    bool found = false;
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
};

// The square that the icon shows, in units of which a source pixel is
// pixelWidth wide and pixelHeight tall.
struct IconSquare {
    int64_t pixelWidth = 1;
    int64_t pixelHeight = 1;
    int64_t left = 0;
    int64_t top = 0;
    int64_t side = 1;
};

// How much of one source pixel (column or row) one icon pixel covers.
struct Overlap {
    uint32_t source;
    int64_t weight;
};

// libpng reports by longjmp: nothing in these two may need a destructor.
bool readHeader(png_structp png, png_infop info, FILE* file, uint32_t& width, uint32_t& height, int& bitDepth,
                int& colourType)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    bitDepth = png_get_bit_depth(png, info);
    colourType = png_get_color_type(png, info);
    return true;
}

bool readRows(png_structp png, png_infop info, png_bytepp rows, png_colorp& palette, int& paletteSize)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    paletteSize = 0;
    png_get_PLTE(png, info, &palette, &paletteSize);
    return true;
}

bool readIndexedPng(const char* path, Picture& picture, std::string& error)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        error = std::string("cannot open '") + path + "'";
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    int bitDepth = 0;
    int colourType = 0;
    bool read =
        info != nullptr && readHeader(png, info, file, picture.width, picture.height, bitDepth, colourType);
    if (read && (bitDepth != 8 || colourType != PNG_COLOR_TYPE_PALETTE)) {
        error = std::string("'") + path + "' is not an 8-bit indexed PNG";
        read = false;
    } else if (!read) {
        error = std::string("'") + path + "' is not a PNG that libpng can read";
    }
    if (read) {
        picture.indices.assign(static_cast<size_t>(picture.width) * picture.height, 0);
        std::vector<png_bytep> rows(picture.height);
        for (uint32_t y = 0; y < picture.height; ++y) {
            rows[y] = picture.indices.data() + static_cast<size_t>(y) * picture.width;
        }
        png_colorp palette = nullptr;
        int paletteSize = 0;
        read = readRows(png, info, rows.data(), palette, paletteSize);
        if (!read) {
            error = std::string("'") + path + "' is cut short or damaged";
        }
        for (int i = 0; read && i < paletteSize; ++i) {
            picture.colours[i][0] = palette[i].red;
            picture.colours[i][1] = palette[i].green;
            picture.colours[i][2] = palette[i].blue;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return read;
}

bool isSolid(uint8_t index)
{
    // The demo draws the solid in the blue ramp, 64 levels from black; the
    // background's bands are red.
    return index / 64 == rampBlue;
}

PixelBox findSolidBox(const Picture& picture)
{
    PixelBox box;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            if (!isSolid(picture.indices[static_cast<size_t>(y) * picture.width + x])) {
                continue;
            }
            if (!box.found) {
                box = {true, x, y, x, y};
            }
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

IconSquare frameSolid(const Picture& picture, const PixelBox& box)
{
    // The monitor showed the whole picture as 4:3, so a pixel's width and
    // height are as 4 * height to 3 * width: 5 to 6 for 320x200.
    IconSquare square;
    const int64_t wide = 4 * static_cast<int64_t>(picture.height);
    const int64_t tall = 3 * static_cast<int64_t>(picture.width);
    const int64_t common = std::gcd(wide, tall);
    square.pixelWidth = wide / common;
    square.pixelHeight = tall / common;
    const int64_t boxLeft = box.left * square.pixelWidth;
    const int64_t boxTop = box.top * square.pixelHeight;
    const int64_t boxWidth = (box.right + 1 - box.left) * square.pixelWidth;
    const int64_t boxHeight = (box.bottom + 1 - box.top) * square.pixelHeight;
    // A sixteenth of the solid's size free on each side, as icons of a theme
    // leave room around their drawing.
    const int64_t extent = std::max(boxWidth, boxHeight);
    square.side = extent + 2 * (extent / 16);
    square.left = boxLeft - (square.side - boxWidth) / 2;
    square.top = boxTop - (square.side - boxHeight) / 2;
    return square;
}

// The source pixels along one axis that icon pixel `at` covers, and by how
// much. In units scaled by `size`, icon pixel o spans [o * side, (o + 1) *
// side) and source pixel i spans [(i * extent - start) * size, ((i + 1) *
// extent - start) * size), so every bound is a whole number.
std::vector<Overlap> measureOverlaps(uint32_t at, uint32_t size, int64_t start, int64_t extent, int64_t side,
                                     uint32_t count)
{
    std::vector<Overlap> overlaps;
    const int64_t from = at * side;
    const int64_t to = (at + 1) * side;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t begin = (i * extent - start) * size;
        const int64_t end = ((i + 1) * extent - start) * size;
        const int64_t weight = std::min(end, to) - std::max(begin, from);
        if (weight > 0) {
            overlaps.push_back({i, weight});
        }
    }
    return overlaps;
}

uint8_t divideRounded(uint64_t value, uint64_t by)
{
    return static_cast<uint8_t>((value + by / 2) / by);
}

// Each icon pixel is the average of the picture over the area it covers:
// its alpha the share of that area the solid fills, its colour the solid's
// colours there, each weighted by its part of the area.
std::vector<uint8_t> scaleToIcon(const Picture& picture, const IconSquare& square, uint32_t size)
{
    std::vector<std::vector<Overlap>> columns(size);
    std::vector<std::vector<Overlap>> rows(size);
    for (uint32_t o = 0; o < size; ++o) {
        columns[o] = measureOverlaps(o, size, square.left, square.pixelWidth, square.side, picture.width);
        rows[o] = measureOverlaps(o, size, square.top, square.pixelHeight, square.side, picture.height);
    }
    const uint64_t area = static_cast<uint64_t>(square.side) * static_cast<uint64_t>(square.side);
    std::vector<uint8_t> icon(static_cast<size_t>(size) * size * 4, 0);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            uint64_t covered = 0;
            uint64_t sums[3] = {0, 0, 0};
            for (const Overlap& row : rows[y]) {
                for (const Overlap& column : columns[x]) {
                    const uint8_t index =
                        picture.indices[static_cast<size_t>(row.source) * picture.width + column.source];
                    if (!isSolid(index)) {
                        continue;
                    }
                    const uint64_t weight = static_cast<uint64_t>(row.weight * column.weight);
                    covered += weight;
                    for (int c = 0; c < 3; ++c) {
                        sums[c] += weight * picture.colours[index][c];
                    }
                }
            }
            if (covered == 0) {
                continue;
            }
            uint8_t* const out = icon.data() + (static_cast<size_t>(y) * size + x) * 4;
            for (int c = 0; c < 3; ++c) {
                out[c] = divideRounded(sums[c], covered);
            }
            out[3] = divideRounded(255 * covered, area);
        }
    }
    return icon;
}

bool writeRgbaPng(const char* path, const std::vector<uint8_t>& pixels, uint32_t size, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = size;
    image.height = size;
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path, 0, pixels.data(), 0, nullptr) == 0) {
        error = std::string("cannot write '") + path + "': " + image.message;
        std::remove(path);
        return false;
    }
    return true;
}

bool parseSize(const char* text, uint32_t& size)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 4096) {
        return false;
    }
    size = static_cast<uint32_t>(value);
    return true;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "dodeca-make-icon: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    uint32_t size = 0;
    if (argc != 4 || !parseSize(argv[2], size)) {
        std::fprintf(stderr, "usage: dodeca-make-icon PICTURE SIZE ICON (SIZE from 1 to 4096)\n");
        return 2;
    }
    Picture picture;
    std::string error;
    if (!readIndexedPng(argv[1], picture, error)) {
        return fail(error);
    }
    const PixelBox box = findSolidBox(picture);
    if (!box.found) {
        return fail(std::string("no pixel of the solid in '") + argv[1] + "'");
    }
    const std::vector<uint8_t> icon = scaleToIcon(picture, frameSolid(picture, box), size);
    if (!writeRgbaPng(argv[3], icon, size, error)) {
        return fail(error);
    }
    return 0;
}
