// The CPU reaches video memory through its 64 KiB window at segment 0xA000.

#include "host/adapter_state.h"
#include "platform/adapter.h"

namespace {
void fillWindowWords(uint16_t offset, uint16_t value, uint16_t count);
} // namespace

void storeVideoByte(uint16_t offset, uint8_t value)
{
    noteAccess();
    logOperation(VgaOperationKind::storeByte, offset, value, 0);
    if (isUnchained(vgaAdapter.sequencer)) {
        storeUnchainedByte(vgaAdapter.memory, vgaAdapter.sequencer.planeWriteMask, offset, value);
        return;
    }
    storeWindowByte(vgaAdapter.memory, vgaAdapter.sequencer, offset, value);
}

void storeVideoWord(uint16_t offset, uint16_t value)
{
    noteAccess();
    logOperation(VgaOperationKind::storeWord, offset, value, 0);
    storeWindowByte(vgaAdapter.memory, vgaAdapter.sequencer, offset, static_cast<uint8_t>(value));
    storeWindowByte(vgaAdapter.memory, vgaAdapter.sequencer, static_cast<uint16_t>(offset + 1),
                    static_cast<uint8_t>(value >> 8));
}

void fillVideoWords(uint16_t offset, uint16_t value, uint16_t count)
{
    noteAccess();
    logOperation(VgaOperationKind::fillWords, offset, value, count);
    if (isUnchained(vgaAdapter.sequencer) && offset + 2u * count <= VideoMemory::cellCount) {
        fillUnchainedWords(vgaAdapter.memory, vgaAdapter.sequencer.planeWriteMask, offset, value, count);
        return;
    }
    fillWindowWords(offset, value, count);
}

// The adapter modelled here sits on a 16-bit bus: a double word reaches it
// as two word writes at ascending offsets, the low word first, as it does
// from a 386SX or through any 16-bit VGA. A run of double words whose halves
// are equal is then a run of twice as many equal words, and is logged and
// stored as that fill, exactly as a rep stosw of the same bytes would be;
// any other run is its word stores, pair by pair.
void fillVideoDwords(uint16_t offset, uint32_t value, uint16_t count)
{
    const auto low = static_cast<uint16_t>(value);
    const auto high = static_cast<uint16_t>(value >> 16);
    if (low == high && count <= 0x7FFF) {
        fillVideoWords(offset, low, static_cast<uint16_t>(2 * count));
        return;
    }
    for (uint16_t n = 0; n < count; ++n) {
        storeVideoWord(offset, low);
        storeVideoWord(static_cast<uint16_t>(offset + 2), high);
        offset = static_cast<uint16_t>(offset + 4);
    }
}

namespace {

// This path takes any memory mode, and an offset that wraps within the
// window as a 16-bit rep stosw's does.
[[gnu::noinline]] void fillWindowWords(uint16_t offset, uint16_t value, uint16_t count)
{
    const uint8_t low = static_cast<uint8_t>(value);
    const uint8_t high = static_cast<uint8_t>(value >> 8);
    for (uint16_t n = 0; n < count; ++n) {
        storeWindowByte(vgaAdapter.memory, vgaAdapter.sequencer, offset, low);
        storeWindowByte(vgaAdapter.memory, vgaAdapter.sequencer, static_cast<uint16_t>(offset + 1), high);
        offset = static_cast<uint16_t>(offset + 2);
    }
}

} // namespace

uint8_t loadVideoByte(uint16_t offset)
{
    noteAccess();
    const uint8_t value =
        loadWindowByte(vgaAdapter.memory, vgaAdapter.sequencer, vgaAdapter.graphics, offset);
    logOperation(VgaOperationKind::loadByte, offset, value, 0);
    return value;
}
