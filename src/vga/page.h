#pragma once

#include <stdint.h>

#include "vga/planar_layout.h"

// drawPage is the page being drawn, firstPage or secondPage; only the driver
// changes it.
extern uint16_t drawPage;

// Show the page at `page` (a multiple of 256) from the next vertical retrace on.
void showPage(uint16_t page);
