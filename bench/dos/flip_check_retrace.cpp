// The paced benchmark's retrace wait: the demo's own, which also tells
// whether the page flip before it came late.

#include "late_flips.h"
#include "platform/adapter.h"
#include "platform/vga_registers.h"
#include "vga/retrace.h"

void waitRetrace()
{
    // The demo calls this right after showPage's start-address write, so
    // this first read of input status 1 tells where that write landed. The
    // CRTC latches the start address as the vertical retrace begins: a write
    // made after that is latched a refresh late, and until then the page
    // that the pass goes on to paint is the one on the screen. Such a pass
    // still takes one refresh, so the pass times cannot see it. The read is
    // the first one the demo's wait makes anyway, so the pass costs what it
    // costs in DODECA.COM, but for the count.
    uint8_t status = readPort(inputStatus1Port);
    if ((status & inputStatusVerticalRetrace) != 0) {
        ++lateFlips;
    }
    while ((status & inputStatusVerticalRetrace) == 0) {
        status = readPort(inputStatus1Port);
    }
    while ((readPort(inputStatus1Port) & inputStatusVerticalRetrace) != 0) {
    }
}
