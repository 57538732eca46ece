#include "vga/background.h"

#include "platform/adapter.h"
#include "platform/vga_registers.h"
#include "vga/planar_layout.h"

void paintBackground(uint16_t page, uint8_t base)
{
    writePortWord(sequencerIndexPort, static_cast<uint16_t>(0x0F << 8 | sequencerMapMask));
    // With all four planes enabled a byte sets four pixels, so a band of
    // four rows is four rows of bytes, stored as words: 50 bands fill the
    // page's shown bytes exactly.
    constexpr uint16_t rowsPerBand = 4;
    constexpr uint16_t wordsPerBand = rowsPerBand * bytesPerRow / 2;
    static_assert(50 * rowsPerBand * bytesPerRow == pageBytes);
    uint16_t offset = page;
    for (int16_t n = 50; n >= 1; --n) {
        const uint8_t colour = static_cast<uint8_t>(base + n);
        fillVideoWords(offset, static_cast<uint16_t>(colour << 8 | colour), wordsPerBand);
        offset = static_cast<uint16_t>(offset + 2 * wordsPerBand);
    }
}
