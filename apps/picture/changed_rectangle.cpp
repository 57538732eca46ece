#include "picture/changed_rectangle.h"

#include <cstring>

PictureRectangle findChangedRectangle(const uint8_t* now, const uint8_t* before, uint32_t width,
                                      uint32_t height)
{
    uint32_t left = width;
    uint32_t right = 0;
    uint32_t top = height;
    uint32_t bottom = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* rowNow = now + size_t{y} * width;
        const uint8_t* rowBefore = before + size_t{y} * width;
        // From one picture to the next most rows stand still: a whole row
        // is compared at once, and only a changed one is searched for its
        // ends, which then exist.
        if (std::memcmp(rowNow, rowBefore, width) == 0) {
            continue;
        }
        uint32_t first = 0;
        while (rowNow[first] == rowBefore[first]) {
            ++first;
        }
        uint32_t last = width - 1;
        while (rowNow[last] == rowBefore[last]) {
            --last;
        }
        left = first < left ? first : left;
        right = last > right ? last : right;
        top = y < top ? y : top;
        bottom = y;
    }
    if (top == height) {
        return {0, 0, 0, 0};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}
