// Checks a screenshot of a terminal (a binary PPM) against the pictures that
// dodeca-capture recorded: that the terminal shows one of them exactly, each
// VGA pixel a uniform block of s by s screen pixels, or that it shows
// nothing of the demo at all.
//
//   check_terminal_picture SHOT.ppm RAW DAC (--sixel | --exact) [--background R,G,B] [--no-picture]
//
// RAW holds the captured pictures, 64,000 palette indices each; DAC the 256
// entries as 6-bit red, green and blue. The colour rule says what a DAC
// component v may look like on the screen: --sixel, any c with
// round(c * 63 / 255) == v (a sixel colour is sent in per cent, which the
// terminal turns into 8 bits as it likes); --exact, c == (v << 2) | (v >> 4).
// The terminal's background is the screenshot's bottom right pixel unless
// given; it is compared exactly, since the demo's darkest band is only
// (4, 0, 0).
//
// With a picture: status 0 and "pass K s=S at X,Y in WxH", K the first
// captured picture that it equals. --no-picture: status 0 when every pixel
// is the background or a grey, as the default text colours of the
// terminals tested and their blends are, and none is a red or blue of the
// demo. Else status 1 and the first thing amiss.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "screen_picture.h"

namespace {

enum class ColourRule { sixel, exact };

bool parseColour(const char* text, Rgb& colour)
{
    unsigned r = 0;
    unsigned g = 0;
    unsigned b = 0;
    char end = 0;
    if (std::sscanf(text, "%u,%u,%u%c", &r, &g, &b, &end) != 3 || r > 255 || g > 255 || b > 255) {
        return false;
    }
    colour = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
    return true;
}

// Whether the screen's component c can show the DAC's component v. The
// sixel rule rounds half up; c * 63 / 255 never ends in exactly a half.
bool showsComponent(ColourRule rule, uint8_t c, uint8_t v)
{
    if (rule == ColourRule::sixel) {
        return (c * 63 + 127) / 255 == v;
    }
    return c == ((v << 2) | (v >> 4));
}

bool showsEntry(ColourRule rule, const Rgb& shown, const uint8_t* entry)
{
    return showsComponent(rule, shown.r, entry[0]) && showsComponent(rule, shown.g, entry[1]) &&
           showsComponent(rule, shown.b, entry[2]);
}

std::string describeEntry(const uint8_t* entry)
{
    return "(" + std::to_string(entry[0]) + "," + std::to_string(entry[1]) + "," + std::to_string(entry[2]) +
           ")";
}

bool checkPicture(const PpmImage& image, const std::vector<uint8_t>& raw, const std::vector<uint8_t>& dac,
                  ColourRule rule, const Rgb& background)
{
    const Box box = findPicture(image, background);
    if (box.width == 0) {
        return fail("no picture: every pixel is the background " + describe(background));
    }
    const std::string where = " at " + describePoint(box.left, box.top) + " in " +
                              std::to_string(image.width) + "x" + std::to_string(image.height);
    const int32_t scale = box.width / vgaWidth;
    if (scale < 1 || box.width != scale * vgaWidth || box.height != scale * vgaHeight) {
        return fail("what is not the background, " + std::to_string(box.width) + "x" +
                    std::to_string(box.height) + where + ", is not 320 by 200 blocks of one size");
    }
    std::vector<Rgb> shown;
    if (!readBlocks(image, box, scale, scale, shown)) {
        return false;
    }
    const size_t passes = raw.size() / pictureSize;
    const PassMatch match = findPass(shown, raw, 0, [&](const Rgb& colour, uint8_t index) {
        return showsEntry(rule, colour, &dac[index * 3u]);
    });
    if (match.wrongPixels == 0) {
        std::printf("pass %zu s=%d%s\n", match.pass, static_cast<int>(scale), where.c_str());
        return true;
    }
    return fail("s=" + std::to_string(scale) + where + " equals none of the " + std::to_string(passes) +
                " passes; " + describeNearest(match, raw, shown) + " " +
                describeEntry(&dac[nearestIndex(match, raw) * 3u]));
}

bool checkNoPicture(const PpmImage& image, const std::vector<uint8_t>& raw, const std::vector<uint8_t>& dac,
                    ColourRule rule, const Rgb& background)
{
    bool used[256] = {};
    for (const uint8_t index : raw) {
        used[index] = true;
    }
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const Rgb p = pixelAt(image, x, y);
            if (p == background || (p.r == p.g && p.g == p.b)) {
                continue;
            }
            std::string what = "neither the background " + describe(background) + " nor a grey";
            for (int32_t index = 0; index < 256; ++index) {
                if (used[index] && showsEntry(rule, p, &dac[static_cast<size_t>(index) * 3])) {
                    what = "the demo's DAC entry " + std::to_string(index) + " " +
                           describeEntry(&dac[static_cast<size_t>(index) * 3]);
                    break;
                }
            }
            return fail(describe(p) + " at " + describePoint(x, y) + " is " + what);
        }
    }
    std::printf("no picture in %dx%d\n", static_cast<int>(image.width), static_cast<int>(image.height));
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: check_terminal_picture SHOT.ppm RAW DAC (--sixel | --exact) "
                         "[--background R,G,B] [--no-picture]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        return usage();
    }
    bool haveRule = false;
    ColourRule rule = ColourRule::exact;
    bool haveBackground = false;
    Rgb background;
    bool noPicture = false;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sixel") == 0 || std::strcmp(argv[i], "--exact") == 0) {
            haveRule = true;
            rule = argv[i][2] == 's' ? ColourRule::sixel : ColourRule::exact;
        } else if (std::strcmp(argv[i], "--background") == 0 && i + 1 < argc &&
                   parseColour(argv[i + 1], background)) {
            haveBackground = true;
            ++i;
        } else if (std::strcmp(argv[i], "--no-picture") == 0) {
            noPicture = true;
        } else {
            return usage();
        }
    }
    if (!haveRule) {
        return usage();
    }
    PpmImage image;
    if (!readPpm(argv[1], image)) {
        std::printf("cannot read %s as a binary PPM\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> raw;
    std::vector<uint8_t> dac;
    if (!readFile(argv[2], raw) || raw.empty() || raw.size() % pictureSize != 0) {
        std::printf("%s is not a whole number of 320x200 pictures\n", argv[2]);
        return 1;
    }
    if (!readFile(argv[3], dac) || dac.size() != 768) {
        std::printf("%s is not 256 DAC entries\n", argv[3]);
        return 1;
    }
    if (!haveBackground) {
        background = pixelAt(image, image.width - 1, image.height - 1);
    }
    const bool good = noPicture ? checkNoPicture(image, raw, dac, rule, background)
                                : checkPicture(image, raw, dac, rule, background);
    return good ? 0 : 1;
}
