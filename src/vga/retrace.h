#pragma once

// Return just after a vertical retrace ends: at the end of the one under way,
// or of the next one.
void waitRetrace();
