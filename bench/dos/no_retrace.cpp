// The benchmark's retrace wait returns at once, so that a pass costs what
// its drawing costs and the frame rate is not capped at the refresh rate.

#include "vga/retrace.h"

void waitRetrace() {}
