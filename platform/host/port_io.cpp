// Port I/O: each port number reaches the register block that decodes it.

#include "platform/adapter.h"
#include "host/adapter_state.h"
#include "host/display.h"

namespace {

namespace port {
constexpr uint16_t sequencerIndex = 0x3C4;
constexpr uint16_t sequencerData = 0x3C5;
constexpr uint16_t dacReadIndex = 0x3C7; // reads back the DAC state
constexpr uint16_t dacWriteIndex = 0x3C8;
constexpr uint16_t dacData = 0x3C9;
constexpr uint16_t graphicsIndex = 0x3CE;
constexpr uint16_t graphicsData = 0x3CF;
constexpr uint16_t crtcIndex = 0x3D4;
constexpr uint16_t crtcData = 0x3D5;
constexpr uint16_t inputStatus1 = 0x3DA;
} // namespace port

void decodeWrite(uint16_t address, uint8_t value)
{
    EmulatedVga& vga = vgaAdapter;
    switch (address) {
    case port::sequencerIndex: writeSequencerIndex(vga.sequencer, value); break;
    case port::sequencerData: writeSequencerData(vga.sequencer, value); break;
    case port::dacReadIndex: writeDacReadIndex(vga.dac, value); break;
    case port::dacWriteIndex: writeDacWriteIndex(vga.dac, value); break;
    case port::dacData: writeDacData(vga.dac, value); break;
    case port::graphicsIndex: writeGraphicsIndex(vga.graphics, value); break;
    case port::graphicsData: writeGraphicsData(vga.graphics, value); break;
    case port::crtcIndex: writeCrtcIndex(vga.crtc, value); break;
    case port::crtcData: writeCrtcData(vga.crtc, value); break;
    default: break; // nothing of the adapter's answers there
    }
}

// Out of line, so that the Map Mask path of writePortWord stays small
// enough to inline where the optimiser can.
[[gnu::noinline]] void decodeWordWrite(uint16_t address, uint16_t value)
{
    decodeWrite(address, static_cast<uint8_t>(value));
    decodeWrite(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t decodeRead(uint16_t address)
{
    EmulatedVga& vga = vgaAdapter;
    switch (address) {
    case port::sequencerIndex: return vga.sequencer.index;
    case port::sequencerData: return readSequencerData(vga.sequencer);
    case port::dacReadIndex: return vga.dac.state;
    case port::dacWriteIndex: return vga.dac.writeIndex;
    case port::dacData: return readDacData(vga.dac);
    case port::graphicsIndex: return vga.graphics.index;
    case port::graphicsData: return readGraphicsData(vga.graphics);
    case port::crtcIndex: return vga.crtc.index;
    case port::crtcData: return readCrtcData(vga.crtc);
    default: return 0xFF; // an open bus
    }
}

} // namespace

void writePort(uint16_t address, uint8_t value)
{
    noteAccess();
    logOperation(VgaOperationKind::writePort, address, value, 0);
    decodeWrite(address, value);
}

void writePortWord(uint16_t address, uint16_t value)
{
    noteAccess();
    logOperation(VgaOperationKind::writePortWord, address, value, 0);
    if (address == port::sequencerIndex) {
        // The Map Mask write before each run of stores: no decoding.
        writeSequencerIndex(vgaAdapter.sequencer, static_cast<uint8_t>(value));
        writeSequencerData(vgaAdapter.sequencer, static_cast<uint8_t>(value >> 8));
        return;
    }
    decodeWordWrite(address, value);
}

uint8_t readPort(uint16_t address)
{
    uint8_t value;
    if (address == port::inputStatus1) {
        value = readInputStatus1();
    } else {
        noteAccess();
        value = decodeRead(address);
    }
    logOperation(VgaOperationKind::readPort, address, value, 0);
    return value;
}
