#pragma once

// A screenshot as the front-end checkers read it: a binary PPM (P6, 8 bits
// a component), as ImageMagick's import writes one.

#include <cstdint>
#include <cstdio>
#include <vector>

struct PpmImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb; // row after row, three bytes a pixel
    const uint8_t* at(int32_t x, int32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline bool readPpm(const char* path, PpmImage& image)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    int maxValue = 0;
    int width = 0;
    int height = 0;
    const bool header = std::fscanf(file, "P6 %d %d %d", &width, &height, &maxValue) == 3 &&
                        maxValue == 255 && std::fgetc(file) != EOF;
    bool complete = false;
    if (header && width > 0 && height > 0) {
        image.width = width;
        image.height = height;
        image.rgb.resize(static_cast<size_t>(width) * height * 3);
        complete = std::fread(image.rgb.data(), 1, image.rgb.size(), file) == image.rgb.size();
    }
    std::fclose(file);
    return complete;
}
