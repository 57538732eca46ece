#pragma once

// What the screenshot checkers share: the screenshot's colours, the box of
// what differs from the background, the VGA picture read from its uniform
// blocks, and the captured pass that a picture shows, or the nearest one.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ppm_image.h"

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

inline Rgb pixelAt(const PpmImage& image, int32_t x, int32_t y)
{
    const uint8_t* p = image.at(x, y);
    return Rgb{p[0], p[1], p[2]};
}

inline bool readFile(const char* path, std::vector<uint8_t>& bytes)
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

inline std::string describe(const Rgb& p)
{
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + ")";
}

inline std::string describePoint(int32_t x, int32_t y)
{
    return std::to_string(x) + "," + std::to_string(y);
}

// The checkers report the first thing amiss on standard output.
inline bool fail(const std::string& why)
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
inline Box findPicture(const PpmImage& image, const Rgb& background)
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
// blocks of scaleX by scaleY pixels from the box's corner is uniform.
inline bool readBlocks(const PpmImage& image, const Box& box, int32_t scaleX, int32_t scaleY,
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

// The first captured pass from firstPass on whose every pixel the screen
// shows (wrongPixels 0), else the one with the fewest pixels wrong and its
// first wrong pixel. shows(colour, index) says whether a screen colour can
// show the palette index.
struct PassMatch {
    size_t pass = 0;
    size_t wrongPixels = pictureSize + 1;
    size_t firstWrong = 0;
};

template <typename Shows>
PassMatch findPass(const std::vector<Rgb>& shown, const std::vector<uint8_t>& raw, size_t firstPass,
                   Shows shows)
{
    PassMatch nearest;
    const size_t passes = raw.size() / pictureSize;
    for (size_t pass = firstPass; pass < passes; ++pass) {
        const uint8_t* picture = &raw[pass * pictureSize];
        size_t wrong = 0;
        size_t firstWrong = 0;
        for (size_t i = 0; i < pictureSize; ++i) {
            if (!shows(shown[i], picture[i]) && wrong++ == 0) {
                firstWrong = i;
            }
        }
        if (wrong < nearest.wrongPixels) {
            nearest = {pass, wrong, firstWrong};
            if (wrong == 0) {
                break;
            }
        }
    }
    return nearest;
}

inline uint8_t nearestIndex(const PassMatch& nearest, const std::vector<uint8_t>& raw)
{
    return raw[nearest.pass * pictureSize + nearest.firstWrong];
}

// The nearest pass, for the report when none equals the picture: how many
// pixels differ and the first of them, its colour on the screen and the
// palette index that the pass has there.
inline std::string describeNearest(const PassMatch& nearest, const std::vector<uint8_t>& raw,
                                   const std::vector<Rgb>& shown)
{
    const int32_t x = static_cast<int32_t>(nearest.firstWrong % vgaWidth);
    const int32_t y = static_cast<int32_t>(nearest.firstWrong / vgaWidth);
    return "the nearest, pass " + std::to_string(nearest.pass) + ", differs in " +
           std::to_string(nearest.wrongPixels) + " pixels, first at " + describePoint(x, y) + ": " +
           describe(shown[nearest.firstWrong]) + " for DAC entry " +
           std::to_string(nearestIndex(nearest, raw));
}
