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

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Rgb& other) const { return !(*this == other); }
};

using Image = PpmImage;

Rgb pixelAt(const Image& image, int32_t x, int32_t y)
{
    const uint8_t* p = image.at(x, y);
    return Rgb{p[0], p[1], p[2]};
}

enum class ColourRule { sixel, exact };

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

std::string describe(const Rgb& p)
{
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + ")";
}

std::string describeEntry(const uint8_t* entry)
{
    return "(" + std::to_string(entry[0]) + "," + std::to_string(entry[1]) + "," + std::to_string(entry[2]) +
           ")";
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

// The smallest box that holds every pixel other than the background, or
// one of no width when there is none.
Box findPicture(const Image& image, const Rgb& background)
{
    int32_t left = image.width;
    int32_t right = -1;
    int32_t top = image.height;
    int32_t bottom = -1;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            if (pixelAt(image, x, y) != background) {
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

// The picture the screen shows, one colour a VGA pixel, when each of its
// blocks of scale by scale pixels is uniform.
bool readBlocks(const Image& image, const Box& box, int32_t scale, std::vector<Rgb>& shown)
{
    shown.resize(pictureSize);
    for (int32_t y = 0; y < vgaHeight; ++y) {
        for (int32_t x = 0; x < vgaWidth; ++x) {
            const int32_t blockX = box.left + x * scale;
            const int32_t blockY = box.top + y * scale;
            const Rgb first = pixelAt(image, blockX, blockY);
            for (int32_t dy = 0; dy < scale; ++dy) {
                for (int32_t dx = 0; dx < scale; ++dx) {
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

bool checkPicture(const Image& image, const std::vector<uint8_t>& raw, const std::vector<uint8_t>& dac,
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
    if (!readBlocks(image, box, scale, shown)) {
        return false;
    }
    // The pass nearest to what is shown, for the report when none equals it.
    size_t nearestPass = 0;
    size_t nearestWrong = pictureSize + 1;
    size_t nearestFirstWrong = 0;
    const size_t passes = raw.size() / pictureSize;
    for (size_t pass = 0; pass < passes; ++pass) {
        const uint8_t* picture = &raw[pass * pictureSize];
        size_t wrong = 0;
        size_t firstWrong = 0;
        for (size_t i = 0; i < pictureSize; ++i) {
            if (!showsEntry(rule, shown[i], &dac[picture[i] * 3u]) && wrong++ == 0) {
                firstWrong = i;
            }
        }
        if (wrong == 0) {
            std::printf("pass %zu s=%d%s\n", pass, static_cast<int>(scale), where.c_str());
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
    return fail("s=" + std::to_string(scale) + where + " equals none of the " + std::to_string(passes) +
                " passes; the nearest, pass " + std::to_string(nearestPass) + ", differs in " +
                std::to_string(nearestWrong) + " pixels, first at " + describePoint(x, y) + ": " +
                describe(shown[nearestFirstWrong]) + " for DAC entry " + std::to_string(index) + " " +
                describeEntry(&dac[index * 3u]));
}

bool checkNoPicture(const Image& image, const std::vector<uint8_t>& raw, const std::vector<uint8_t>& dac,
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
    Image image;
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
