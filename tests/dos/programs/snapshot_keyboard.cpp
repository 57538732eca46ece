// The keyboard of the test build: no key arrives until the end of pass N,
// N the number on the command line (1 without one). Then the adapter's
// state is written out and a key is reported, so the program ends the way a
// key press ends it.

#include "platform/console.h"
#include "program_segment.h"
#include "snapshot.h"

bool isKeyWaiting()
{
    if (!isCommandPassReached()) {
        return false;
    }
    // A failed write leaves a file short or missing, which the check finds.
    writeAdapterSnapshot();
    return true;
}
