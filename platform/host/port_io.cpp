// Port I/O: each port number reaches the register block that decodes it.

#include "host/adapter_state.h"
#include "host/display.h"
#include "platform/adapter.h"
#include "platform/vga_registers.h"

namespace {

void decodeWrite(uint16_t address, uint8_t value)
{
    EmulatedVga& vga = vgaAdapter;
    switch (address) {
    case sequencerIndexPort: writeSequencerIndex(vga.sequencer, value); break;
    case sequencerDataPort: writeSequencerData(vga.sequencer, value); break;
    case dacReadIndexPort: writeDacReadIndex(vga.dac, value); break;
    case dacWriteIndexPort: writeDacWriteIndex(vga.dac, value); break;
    case dacDataPort: writeDacData(vga.dac, value); break;
    case graphicsIndexPort: writeGraphicsIndex(vga.graphics, value); break;
    case graphicsDataPort: writeGraphicsData(vga.graphics, value); break;
    case crtcIndexPort: writeCrtcIndex(vga.crtc, value); break;
    case crtcDataPort: writeCrtcData(vga.crtc, value); break;
    default: break; // nothing of the adapter's answers there
    }
}

// This stays out of line, so that the Map Mask path of writePortWord stays
// small enough to inline where the optimiser can.
[[gnu::noinline]] void decodeWordWrite(uint16_t address, uint16_t value)
{
    decodeWrite(address, static_cast<uint8_t>(value));
    decodeWrite(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t decodeRead(uint16_t address)
{
    EmulatedVga& vga = vgaAdapter;
    switch (address) {
    case sequencerIndexPort: return vga.sequencer.index;
    case sequencerDataPort: return readSequencerData(vga.sequencer);
    case dacReadIndexPort: return vga.dac.state; // it gives the DAC state, not the index
    case dacWriteIndexPort: return vga.dac.writeIndex;
    case dacDataPort: return readDacData(vga.dac);
    case graphicsIndexPort: return vga.graphics.index;
    case graphicsDataPort: return readGraphicsData(vga.graphics);
    case crtcIndexPort: return vga.crtc.index;
    case crtcDataPort: return readCrtcData(vga.crtc);
    default: return 0xFF; // an open bus reads all ones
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
    if (address == sequencerIndexPort) {
        // The Map Mask write before each run of stores needs no decoding.
        writeSequencerIndex(vgaAdapter.sequencer, static_cast<uint8_t>(value));
        writeSequencerData(vgaAdapter.sequencer, static_cast<uint8_t>(value >> 8));
        return;
    }
    decodeWordWrite(address, value);
}

uint8_t readPort(uint16_t address)
{
    uint8_t value;
    if (address == inputStatus1Port) {
        value = readInputStatus1();
    } else {
        noteAccess();
        value = decodeRead(address);
    }
    logOperation(VgaOperationKind::readPort, address, value, 0);
    return value;
}
