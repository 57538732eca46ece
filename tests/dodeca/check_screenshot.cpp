// Checks a screenshot of dodeca's window (a binary PPM) for what a person
// should see: the picture at the 4:3 shape, black bars around it if any,
// the background's brightest red band at the top and its darkest at the
// bottom, and the blue solid around the centre.
//
//   check_screenshot FILE.ppm [--letterboxed]
//
// Status 0 when it all holds, else 1 with the first thing amiss.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ppm_image.h"

namespace {

using Image = PpmImage;

bool isBlack(const unsigned char* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

bool fail(const std::string& why)
{
    std::printf("%s\n", why.c_str());
    return false;
}

std::string describe(const unsigned char* p)
{
    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ")";
}

// Every pixel of rows [top, bottom) of the box is red of about `level`.
bool checkRedRows(const Image& image, int left, int right, int top, int bottom, int level, const char* name)
{
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const unsigned char* p = image.at(x, y);
            if (std::abs(p[0] - level) > 3 || p[1] != 0 || p[2] != 0) {
                return fail(std::string(name) + " rows: " + describe(p) + " at " + std::to_string(x) + "," +
                            std::to_string(y) + ", not red " + std::to_string(level));
            }
        }
    }
    return true;
}

bool checkScreenshot(const Image& image, bool letterboxed)
{
    // The picture is what is not black: even the darkest band is red 4.
    int left = image.width;
    int right = -1;
    int top = image.height;
    int bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!isBlack(image.at(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return fail("all black");
    }
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    std::printf("picture %dx%d at %d,%d in %dx%d\n", width, height, left, top, image.width, image.height);
    if (std::abs(width * 3 - height * 4) > 8) {
        return fail("not 4:3");
    }
    if (letterboxed != (width < image.width - 1 || height < image.height - 1)) {
        return fail(letterboxed ? "no black bars" : "black bars where the picture should be");
    }
    // The picture's outer rows: band 0 is red level 50, band 49 level 1,
    // each 4 of the 200 rows; keep clear of the smooth step between bands.
    const int bandRows = height / 50;
    if (!checkRedRows(image, left, right + 1, top, top + bandRows / 2, 203, "top") ||
        !checkRedRows(image, left, right + 1, bottom + 1 - bandRows / 2, bottom + 1, 4, "bottom")) {
        return false;
    }
    // The middle of the solid: blue, no red or green.
    const int centreX = left + width / 2;
    const int centreY = top + height / 2;
    const int reach = std::max(1, width / 64);
    for (int y = centreY - reach; y <= centreY + reach; ++y) {
        for (int x = centreX - reach; x <= centreX + reach; ++x) {
            const unsigned char* p = image.at(x, y);
            if (p[0] != 0 || p[1] != 0 || p[2] < 16) {
                return fail("centre: " + describe(p) + " at " + std::to_string(x) + "," + std::to_string(y) +
                            ", not the blue solid");
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || (argc == 3 && std::strcmp(argv[2], "--letterboxed") != 0) || argc > 3) {
        std::fprintf(stderr, "usage: check_screenshot FILE.ppm [--letterboxed]\n");
        return 2;
    }
    Image image;
    if (!readPpm(argv[1], image)) {
        std::printf("cannot read %s\n", argv[1]);
        return 1;
    }
    return checkScreenshot(image, argc == 3) ? 0 : 1;
}
