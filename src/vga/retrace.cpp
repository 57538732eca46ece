/*
 * Polls the status port twice over: until the retrace bit sets, then until it clears.
 */
#include "vga/retrace.h"

#include "platform/adapter.h"
#include "platform/vga_registers.h"

void waitRetrace()
{
    while ((readPort(inputStatus1Port) & inputStatusVerticalRetrace) == 0) {
    }
    while ((readPort(inputStatus1Port) & inputStatusVerticalRetrace) != 0) {
    }
}
