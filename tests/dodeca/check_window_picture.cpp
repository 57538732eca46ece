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

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "screen_picture.h"

namespace {

enum class ColourRule { eightBits, tenBits };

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

bool checkPicture(const PpmImage& image, const std::vector<uint8_t>& raw, const std::vector<uint8_t>& dac,
                  ColourRule rule)
{
    // The darkest band of the demo is not black.
    const Box box = findPicture(image, Rgb{});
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
    // Pass 0 is black.
    const size_t passes = raw.size() / pictureSize;
    const PassMatch match =
        findPass(shown, raw, 1, [&](const Rgb& colour, uint8_t index) { return colour == colours[index]; });
    if (match.wrongPixels == 0) {
        std::printf("pass %zu at %dx%d%s\n", match.pass, static_cast<int>(scaleX), static_cast<int>(scaleY),
                    where.c_str());
        return true;
    }
    return fail(std::to_string(scaleX) + "x" + std::to_string(scaleY) + where +
                " equals none of passes 1 to " + std::to_string(passes - 1) + "; " +
                describeNearest(match, raw, shown) + ", which shows as " +
                describe(colours[nearestIndex(match, raw)]));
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
