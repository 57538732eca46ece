#include "raster/fill_span.h"

#include "platform/adapter.h"
#include "platform/vga_registers.h"
#include "vga/planar_layout.h"

uint8_t fillColour = 1;
uint16_t fillPage = 0;

namespace {

// Map Mask of a run's first byte when the run starts at plane p (1 to 3) and
// has `count` pixels (1 to 3, or 4 for four or more): planes p upward, cut at
// plane 3.
constexpr uint8_t firstByteMask[4][5] = {
    {0x00, 0x01, 0x03, 0x07, 0x0F},
    {0x00, 0x02, 0x06, 0x0E, 0x0E},
    {0x00, 0x04, 0x0C, 0x0C, 0x0C},
    {0x00, 0x08, 0x08, 0x08, 0x08},
};
constexpr uint8_t planesInMask[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

void setMapMask(uint8_t mask)
{
    writePortWord(sequencerIndexPort, static_cast<uint16_t>(mask << 8 | sequencerMapMask));
}

} // namespace

void fillSpan(uint16_t index, uint16_t count)
{
    const uint16_t plane = indexPlane(index);
    uint16_t offset = indexByte(fillPage, index);
    if (plane != 0) {
        const uint8_t mask = firstByteMask[plane][count < 4 ? count : 4];
        setMapMask(mask);
        storeVideoByte(offset, fillColour);
        ++offset;
        count = static_cast<uint16_t>(count - planesInMask[mask]);
        if (count == 0) {
            return;
        }
    }
    if (count >= 4) {
        const uint16_t bytes = count / 4;
        setMapMask(0x0F);
        // Whole bytes as word stores, two bytes of four pixels each, left to
        // right; an odd byte is stored last.
        const uint16_t colourPair = static_cast<uint16_t>(fillColour << 8 | fillColour);
        if (bytes >= 2) {
            fillVideoWords(offset, colourPair, static_cast<uint16_t>(bytes / 2));
        }
        if (bytes & 1) {
            storeVideoByte(static_cast<uint16_t>(offset + bytes - 1), fillColour);
        }
        offset = static_cast<uint16_t>(offset + bytes);
        count &= 3;
        if (count == 0) {
            return;
        }
    }
    setMapMask(static_cast<uint8_t>((1u << count) - 1));
    storeVideoByte(offset, fillColour);
}
