#include "vga/page.h"

#include "platform/adapter.h"
#include "platform/vga_registers.h"

uint16_t drawPage = firstPage;

void showPage(uint16_t page)
{
    // The CRTC latches the start address at the vertical retrace, so the
    // two halves are never shown torn. The low byte is always 0.
    writePortWord(crtcIndexPort, static_cast<uint16_t>((page & 0xFF00) | crtcStartAddressHigh));
    writePortWord(crtcIndexPort, static_cast<uint16_t>(0x0000 | crtcStartAddressLow));
}
