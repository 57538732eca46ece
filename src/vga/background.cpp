#include "vga/background.h"

#include "platform/adapter.h"
#include "platform/vga_registers.h"
#include "vga/planar_layout.h"

void paintBackground(uint16_t page, uint8_t base)
{
    writePortWord(sequencerIndexPort, static_cast<uint16_t>(0x0F << 8 | sequencerMapMask));
    // With all four planes enabled a byte sets four pixels, so a band of
    // four rows is four rows of bytes: 50 bands fill the page's shown bytes
    // exactly. They are stored as double words, which on a 16-bit bus reach
    // the card as the same word writes, in the same order, as a fill of
    // words would make, in half the string instruction's iterations.
    constexpr uint16_t rowsPerBand = 4;
    constexpr uint16_t dwordsPerBand = rowsPerBand * bytesPerRow / 4;
    static_assert(50 * rowsPerBand * bytesPerRow == pageBytes);
    static_assert(rowsPerBand * bytesPerRow % 4 == 0);
    uint16_t offset = page;
    for (int16_t n = 50; n >= 1; --n) {
        const uint32_t colour = static_cast<uint8_t>(base + n);
        fillVideoDwords(offset, colour * 0x01010101u, dwordsPerBand);
        offset = static_cast<uint16_t>(offset + 4 * dwordsPerBand);
    }
}
