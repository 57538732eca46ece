/*
 * Keeps a terminal colour for each DAC entry, converting again only those whose bytes differ from
 * the stored copy. The costly step is the search through 240 xterm colours, which 24-bit mode
 * skips.
 */
#include "dodeca/terminal/terminal_palette.h"

#include <cstring>

#include "host/dac_colour.h"

namespace {

constexpr uint8_t cubeLevels[6] = {0, 95, 135, 175, 215, 255};

uint32_t squaredDistance(uint32_t a, uint32_t b)
{
    uint32_t sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t d = static_cast<int32_t>(a >> shift & 0xFF) - static_cast<int32_t>(b >> shift & 0xFF);
        sum += static_cast<uint32_t>(d * d);
    }
    return sum;
}

uint32_t xtermColour(uint32_t index)
{
    if (index >= 232) {
        const uint32_t grey = 8 + 10 * (index - 232);
        return grey << 16 | grey << 8 | grey;
    }
    // Index 110 gives 94, in base 6 the digits 2, 3, 4: 0x87AFD7. An index below 16 would wrap.
    const uint32_t cube = index - 16;
    return uint32_t{cubeLevels[cube / 36]} << 16 | uint32_t{cubeLevels[cube / 6 % 6]} << 8 |
           cubeLevels[cube % 6];
}

} // namespace

uint8_t findNearestXtermColour(uint32_t rgb)
{
    uint32_t best = 16;
    uint32_t bestDistance = squaredDistance(rgb, xtermColour(16));
    for (uint32_t index = 17; index < 256; ++index) {
        const uint32_t distance = squaredDistance(rgb, xtermColour(index));
        // 0x00002A ends at 233 (grey 18), at distance 1224 against black's 1764.
        if (distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return static_cast<uint8_t>(best);
}

void updateTerminalPalette(TerminalPalette& palette, const uint8_t dac[256][3])
{
    for (int i = 0; i < 256; ++i) {
        // Before the first update the stored copy is all zeros and would pass for a black entry,
        // whose colour would then never be computed; `matched` prevents that.
        if (palette.matched && std::memcmp(palette.dac[i], dac[i], sizeof palette.dac[i]) == 0) {
            continue;
        }
        std::memcpy(palette.dac[i], dac[i], sizeof palette.dac[i]);
        const uint32_t rgb = dacEntryColour(dac[i]);
        palette.colours[i] = palette.mode == ColourMode::direct24 ? rgb : findNearestXtermColour(rgb);
    }
    palette.matched = true;
}
