#include "raster/fill_span.h"

#include "platform/adapter.h"
#include "platform/vga_registers.h"
#include "raster/span_map_masks.h"
#include "vga/planar_layout.h"

uint8_t fillColour = 1;
uint16_t fillPage = 0;

namespace {

// The Map Mask write as one 16-bit port word: the mask in the high byte for
// the data port, the register's index in the low byte for the index port.
constexpr uint16_t mapMaskWord(uint8_t mask)
{
    return static_cast<uint16_t>(mask << 8 | sequencerMapMask);
}

constexpr uint8_t planesInMask(uint8_t mask)
{
    return static_cast<uint8_t>((mask & 1) + (mask >> 1 & 1) + (mask >> 2 & 1) + (mask >> 3 & 1));
}

} // namespace

// Which planes each partial byte takes is said here once: the lookups by
// plane and count below are made from these two, and the 386 loop reads
// them as they are.
constexpr uint16_t mapMaskFromPlane[4] = {mapMaskWord(0x0F), mapMaskWord(0x0E), mapMaskWord(0x0C),
                                          mapMaskWord(0x08)};
constexpr uint16_t mapMaskUpToPlane[4] = {mapMaskWord(0x01), mapMaskWord(0x03), mapMaskWord(0x07),
                                          mapMaskWord(0x0F)};

namespace {

constexpr FirstByte firstByte(uint16_t plane, uint16_t count)
{
    // The planes that the two tables share: from the run's own up to its
    // last pixel's, or up to plane 3 when the run goes on.
    const uint16_t lastPlane = static_cast<uint16_t>(plane + count - 1 < 3 ? plane + count - 1 : 3);
    const uint16_t mapMask = mapMaskFromPlane[plane] & mapMaskUpToPlane[lastPlane];
    return {mapMask, planesInMask(static_cast<uint8_t>(mapMask >> 8))};
}

} // namespace

constexpr FirstByte firstBytes[4][5] = {
    {},
    {firstByte(1, 0), firstByte(1, 1), firstByte(1, 2), firstByte(1, 3), firstByte(1, 4)},
    {firstByte(2, 0), firstByte(2, 1), firstByte(2, 2), firstByte(2, 3), firstByte(2, 4)},
    {firstByte(3, 0), firstByte(3, 1), firstByte(3, 2), firstByte(3, 3), firstByte(3, 4)},
};

constexpr uint16_t lastByteMapMask[4] = {0, mapMaskUpToPlane[0], mapMaskUpToPlane[1], mapMaskUpToPlane[2]};

void fillSpan(uint16_t index, uint16_t count)
{
    const uint16_t plane = indexPlane(index);
    uint16_t offset = indexByte(fillPage, index);
    if (plane != 0) {
        const FirstByte& first = firstBytes[plane][count < 4 ? count : 4];
        writePortWord(sequencerIndexPort, first.mapMask);
        storeVideoByte(offset, fillColour);
        ++offset;
        count = static_cast<uint16_t>(count - first.pixels);
        if (count == 0) {
            return;
        }
    }
    if (count >= 4) {
        const uint16_t bytes = count / 4;
        writePortWord(sequencerIndexPort, mapMaskWord(0x0F));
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
    writePortWord(sequencerIndexPort, lastByteMapMask[count]);
    storeVideoByte(offset, fillColour);
}
