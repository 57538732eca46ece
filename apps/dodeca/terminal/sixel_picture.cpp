#include "dodeca/terminal/sixel_picture.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t bandHeight = 6;
constexpr char noPixels = '?';

void appendNumber(std::string& out, uint32_t value)
{
    char text[12];
    const int length = std::snprintf(text, sizeof text, "%u", value);
    out.append(text, static_cast<size_t>(length));
}

void appendRun(std::string& out, char sixel, uint32_t count)
{
    // `!n` and the character cost more than the character three times.
    if (count > 3) {
        out += '!';
        appendNumber(out, count);
        out += sixel;
    } else {
        out.append(count, sixel);
    }
}

void appendRegisters(const VgaPicture& picture, std::string& out)
{
    for (uint32_t i = 0; i < 256; ++i) {
        out += '#';
        appendNumber(out, i);
        out += ";2";
        for (int c = 0; c < 3; ++c) {
            out += ';';
            appendNumber(out, computeSixelPercent(picture.dac[i][c]));
        }
    }
}

// The picture's row shown in each of the band's six rows, or null where
// the band has none (the margin above, the end below).
void findBandRows(const VgaPicture& picture, uint32_t bandTop, uint32_t scale, uint32_t offsetY,
                  const uint8_t* rows[bandHeight])
{
    for (uint32_t r = 0; r < bandHeight; ++r) {
        const uint32_t y = bandTop + r;
        const uint32_t source = y >= offsetY ? (y - offsetY) / scale : pictureHeight;
        rows[r] = source < pictureHeight ? picture.pixels + source * pictureWidth : nullptr;
    }
}

} // namespace

uint8_t computeSixelPercent(uint8_t dacComponent)
{
    const uint32_t v = dacComponent & 0x3F;
    // v * 100 / 63 is never a half: 200v is even, 63 times an odd number not.
    return static_cast<uint8_t>((v * 100 + 31) / 63);
}

void appendSixelPicture(const VgaPicture& picture, uint32_t scale, uint32_t offsetX, uint32_t offsetY,
                        std::string& out)
{
    const uint32_t width = offsetX + pictureWidth * scale;
    const uint32_t height = offsetY + pictureHeight * scale;
    // P2 = 1: pixels no sixel sets keep what is on the screen, so the margin
    // is left alone. The raster attributes make the pixels square.
    out += "\x1BP0;1;0q\"1;1;";
    appendNumber(out, width);
    out += ';';
    appendNumber(out, height);
    appendRegisters(picture, out);
    for (uint32_t bandTop = 0; bandTop < height; bandTop += bandHeight) {
        const uint8_t* rows[bandHeight];
        findBandRows(picture, bandTop, scale, offsetY, rows);
        // Each colour of the band, and in each source column the bits of
        // the rows that have it: a column of the band is `scale` columns on
        // the screen, all alike.
        bool present[256] = {};
        for (uint32_t r = 0; r < bandHeight; ++r) {
            if (rows[r] != nullptr) {
                for (uint32_t x = 0; x < pictureWidth; ++x) {
                    present[rows[r][x]] = true;
                }
            }
        }
        bool firstColour = true;
        for (uint32_t colour = 0; colour < 256; ++colour) {
            if (!present[colour]) {
                continue;
            }
            if (!firstColour) {
                out += '$'; // back to the band's first column
            }
            firstColour = false;
            out += '#';
            appendNumber(out, colour);
            uint32_t run = offsetX;
            char runSixel = noPixels;
            for (uint32_t x = 0; x < pictureWidth; ++x) {
                uint32_t bits = 0;
                for (uint32_t r = 0; r < bandHeight; ++r) {
                    if (rows[r] != nullptr && rows[r][x] == colour) {
                        bits |= 1u << r;
                    }
                }
                const char sixel = static_cast<char>(noPixels + bits);
                if (sixel != runSixel) {
                    appendRun(out, runSixel, run);
                    runSixel = sixel;
                    run = 0;
                }
                run += scale;
            }
            // Columns without the colour at the end need not be sent.
            if (runSixel != noPixels) {
                appendRun(out, runSixel, run);
            }
        }
        if (bandTop + bandHeight < height) {
            out += '-'; // to the next band
        }
    }
    out += "\x1B\\";
}
