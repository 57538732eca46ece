#include "snapshot.h"

#include "dos/dos_services.h"
#include "platform/adapter.h"
#include "platform/vga_registers.h"

namespace {

// The planes go out a piece at a time: a whole one would not fit in the
// program's segment.
constexpr uint16_t pieceBytes = 0x1000;
uint8_t piece[pieceBytes];

bool writePlanes(uint16_t handle)
{
    for (uint8_t plane = 0; plane < 4; ++plane) {
        // With chain 4 off a read of the window returns the byte of the one
        // plane that read map select names (read mode 0, as mode 13h sets).
        writePortWord(graphicsIndexPort, static_cast<uint16_t>(plane << 8 | graphicsReadMapSelect));
        uint16_t offset = 0;
        do {
            for (uint16_t i = 0; i < pieceBytes; ++i) {
                piece[i] = loadVideoByte(static_cast<uint16_t>(offset + i));
            }
            if (writeHandle(handle, piece, pieceBytes) != pieceBytes) {
                return false;
            }
            offset = static_cast<uint16_t>(offset + pieceBytes);
        } while (offset != 0);
    }
    return true;
}

bool writeDac(uint16_t handle)
{
    // The read index starts the DAC's read-back at entry 0; each read of the
    // data port gives the next component, red, green, blue, entry by entry.
    writePort(dacReadIndexPort, 0);
    for (uint16_t i = 0; i < 256 * 3; ++i) {
        piece[i] = readPort(dacDataPort);
    }
    return writeHandle(handle, piece, 256 * 3) == 256 * 3;
}

bool writeStartAddress(uint16_t handle)
{
    writePort(crtcIndexPort, crtcStartAddressLow);
    piece[0] = readPort(crtcDataPort);
    writePort(crtcIndexPort, crtcStartAddressHigh);
    piece[1] = readPort(crtcDataPort);
    return writeHandle(handle, piece, 2) == 2;
}

bool writeFile(const char* name, bool (*writeContents)(uint16_t))
{
    const int32_t handle = createFile(name);
    if (handle < 0) {
        return false;
    }
    const bool written = writeContents(static_cast<uint16_t>(handle));
    closeHandle(static_cast<uint16_t>(handle));
    return written;
}

} // namespace

bool writeAdapterSnapshot()
{
    return writeFile("VRAM.BIN", writePlanes) && writeFile("DAC.BIN", writeDac) &&
           writeFile("START.BIN", writeStartAddress);
}
