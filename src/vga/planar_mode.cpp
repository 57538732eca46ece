#include "vga/planar_mode.h"

#include "platform/adapter.h"
#include "platform/vga_registers.h"

namespace {

uint8_t readRegister(uint16_t indexPort, uint8_t index)
{
    writePort(indexPort, index);
    return readPort(static_cast<uint16_t>(indexPort + 1));
}

} // namespace

void enterPlanarMode()
{
    setVideoMode(mode320x200x256);

    // Turn chain 4 and odd/even off: an offset of the window then names that
    // byte in every plane, and the map mask picks the planes a store reaches.
    uint8_t memoryMode = readRegister(sequencerIndexPort, sequencerMemoryMode);
    memoryMode = static_cast<uint8_t>((memoryMode | memoryModeOddEvenOff) & ~memoryModeChain4);
    writePort(sequencerDataPort, memoryMode);

    // The CRTC then scans plane bytes one by one: double-word addressing
    // off, byte mode on. Mode 13h's row length comes out as 80 bytes.
    const uint8_t underline = readRegister(crtcIndexPort, crtcUnderlineLocation);
    writePort(crtcDataPort, static_cast<uint8_t>(underline & ~underlineDoubleWord));
    const uint8_t modeControl = readRegister(crtcIndexPort, crtcModeControl);
    writePort(crtcDataPort, static_cast<uint8_t>(modeControl | modeControlByteMode));

    // The BIOS left the map mask at all four planes: 32768 words clear both
    // pages and the memory above them in every plane.
    fillVideoWords(0x0000, 0x0000, 0x8000);
}

void enterTextMode()
{
    setVideoMode(modeText80x25);
}
