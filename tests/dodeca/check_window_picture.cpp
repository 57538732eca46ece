// Checks a screenshot of dodeca's window (a binary PPM) against the pictures
// that dodeca-capture recorded: that the window shows one of them exactly,
// each VGA pixel a uniform block of sx by sy screen pixels, sx and sy whole
// (the window at a size where the picture needs no smooth step, 1600x1200
// at 5 by 6), letterboxed in black.
//
//   check_window_picture SHOT.ppm RAW DAC (--eight-bits | --ten-bits)
//
// RAW holds the captured pictures, 64,000 palette indices each; DAC the 256
// entries as 6-bit red, green and blue. The colour rule says what a DAC
// component v looks like in the screenshot: --eight-bits, c == (v << 2) |
// (v >> 4), the window's 8 bits a channel; --ten-bits, the window's 10 bits
// w = (v << 4) | (v >> 2) as ImageMagick's import reduces them to 8,
// c == w * 255 / 1023 rounded down (which it does for every w of 0 to
// 1023).
//
// Status 0 and "pass K at SXxSY at X,Y in WxH", K the first captured picture
// after pass 0 (which is black) that it equals; else status 1 and the first
// thing amiss.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ppm_image.h"

namespace {

constexpr int32_t vgaWidth = 320;
constexpr int32_t vgaHeight = 200;
constexpr size_t pictureSize = static_cast<size_t>(vgaWidth) * vgaHeight;

enum class ColourRule { eightBits, tenBits };

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Rgb& other) const { return !(*this == other); }
};

Rgb pixelAt(const PpmImage& image, int32_t x, int32_t y)
{
    const uint8_t* p = image.at(x, y);
    return Rgb{p[0], p[1], p[2]};
}

bool readFile(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    uint8_t buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    const bool good = std::ferror(file) == 0;
    std::fclose(file);
    return good;
}

// What the screenshot holds for the DAC's component v.
uint8_t showComponent(ColourRule rule, uint8_t v)
{
    if (rule == ColourRule::eightBits) {
        return static_cast<uint8_t>((v << 2) | (v >> 4));
    }
    const uint32_t tenBits = uint32_t{v} << 4 | uint32_t{v} >> 2;
    return static_cast<uint8_t>(tenBits * 255 / 1023);
}

Rgb showEntry(ColourRule rule, const uint8_t* entry)
{
    return Rgb{showComponent(rule, entry[0]), showComponent(rule, entry[1]), showComponent(rule, entry[2])};
}

std::string describe(const Rgb& p)
{
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + ")";
}

std::string describePoint(int32_t x, int32_t y)
{
    return std::to_string(x) + "," + std::to_string(y);
}

bool fail(const std::string& why)
{
    std::printf("%s\n", why.c_str());
    return false;
}

struct Box {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

// The smallest box that holds every pixel that is not black (the darkest
// band of the demo is not), or one of no width when there is none.
Box findPicture(const PpmImage& image)
{
    int32_t left = image.width;
    int32_t right = -1;
    int32_t top = image.height;
    int32_t bottom = -1;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            if (pixelAt(image, x, y) != Rgb{}) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {0, 0, 0, 0};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// The picture the window shows, one colour a VGA pixel, when each of its
// blocks of scaleX by scaleY pixels is uniform.
bool readBlocks(const PpmImage& image, const Box& box, int32_t scaleX, int32_t scaleY,
                std::vector<Rgb>& shown)
{
    shown.resize(pictureSize);
    for (int32_t y = 0; y < vgaHeight; ++y) {
        for (int32_t x = 0; x < vgaWidth; ++x) {
            const int32_t blockX = box.left + x * scaleX;
            const int32_t blockY = box.top + y * scaleY;
            const Rgb first = pixelAt(image, blockX, blockY);
            for (int32_t dy = 0; dy < scaleY; ++dy) {
                for (int32_t dx = 0; dx < scaleX; ++dx) {
                    const Rgb p = pixelAt(image, blockX + dx, blockY + dy);
                    if (p != first) {
                        return fail("VGA pixel " + describePoint(x, y) + " is not one colour: " +
                                    describe(p) + " at " + describePoint(blockX + dx, blockY + dy) + ", " +
                                    describe(first) + " at " + describePoint(blockX, blockY));
                    }
                }
            }
            shown[static_cast<size_t>(y) * vgaWidth + x] = first;
        }
    }
    return true;
}

bool checkPicture(const PpmImage& image, const std::vector<uint8_t>& raw, const std::vector<uint8_t>& dac,
                  ColourRule rule)
{
    const Box box = findPicture(image);
    if (box.width == 0) {
        return fail("all black");
    }
    const std::string where = " at " + describePoint(box.left, box.top) + " in " +
                              std::to_string(image.width) + "x" + std::to_string(image.height);
    const int32_t scaleX = box.width / vgaWidth;
    const int32_t scaleY = box.height / vgaHeight;
    if (scaleX < 1 || scaleY < 1 || box.width != scaleX * vgaWidth || box.height != scaleY * vgaHeight) {
        return fail("what is not black, " + std::to_string(box.width) + "x" + std::to_string(box.height) +
                    where + ", is not 320 by 200 blocks of one size");
    }
    std::vector<Rgb> shown;
    if (!readBlocks(image, box, scaleX, scaleY, shown)) {
        return false;
    }
    Rgb colours[256];
    for (size_t i = 0; i < 256; ++i) {
        colours[i] = showEntry(rule, &dac[i * 3]);
    }
    // The pass nearest to what is shown, for the report when none equals it.
    size_t nearestPass = 0;
    size_t nearestWrong = pictureSize + 1;
    size_t nearestFirstWrong = 0;
    const size_t passes = raw.size() / pictureSize;
    for (size_t pass = 1; pass < passes; ++pass) {
        const uint8_t* picture = &raw[pass * pictureSize];
        size_t wrong = 0;
        size_t firstWrong = 0;
        for (size_t i = 0; i < pictureSize; ++i) {
            if (shown[i] != colours[picture[i]] && wrong++ == 0) {
                firstWrong = i;
            }
        }
        if (wrong == 0) {
            std::printf("pass %zu at %dx%d%s\n", pass, static_cast<int>(scaleX), static_cast<int>(scaleY),
                        where.c_str());
            return true;
        }
        if (wrong < nearestWrong) {
            nearestPass = pass;
            nearestWrong = wrong;
            nearestFirstWrong = firstWrong;
        }
    }
    const uint8_t index = raw[nearestPass * pictureSize + nearestFirstWrong];
    const int32_t x = static_cast<int32_t>(nearestFirstWrong % vgaWidth);
    const int32_t y = static_cast<int32_t>(nearestFirstWrong / vgaWidth);
    return fail(std::to_string(scaleX) + "x" + std::to_string(scaleY) + where +
                " equals none of passes 1 to " + std::to_string(passes - 1) + "; the nearest, pass " +
                std::to_string(nearestPass) + ", differs in " + std::to_string(nearestWrong) +
                " pixels, first at " + describePoint(x, y) + ": " + describe(shown[nearestFirstWrong]) +
                " for DAC entry " + std::to_string(index) + ", which shows as " + describe(colours[index]));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[4], "--eight-bits") != 0 && std::strcmp(argv[4], "--ten-bits") != 0)) {
        std::fprintf(stderr, "usage: check_window_picture SHOT.ppm RAW DAC (--eight-bits | --ten-bits)\n");
        return 2;
    }
    const ColourRule rule =
        std::strcmp(argv[4], "--ten-bits") == 0 ? ColourRule::tenBits : ColourRule::eightBits;
    PpmImage image;
    if (!readPpm(argv[1], image)) {
        std::printf("cannot read %s as a binary PPM\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> raw;
    std::vector<uint8_t> dac;
    if (!readFile(argv[2], raw) || raw.size() < 2 * pictureSize || raw.size() % pictureSize != 0) {
        std::printf("%s is not a whole number of 320x200 pictures, two or more\n", argv[2]);
        return 1;
    }
    if (!readFile(argv[3], dac) || dac.size() != 768) {
        std::printf("%s is not 256 DAC entries\n", argv[3]);
        return 1;
    }
    return checkPicture(image, raw, dac, rule) ? 0 : 1;
}
