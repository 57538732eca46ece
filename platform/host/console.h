#pragma once

#include <stdint.h>

#include "host/emulated_vga.h"
#include "platform/vga_registers.h"

// The host's front end answers the program's keyboard test through a
// function that says whether a key waits. Without one, no key ever arrives.
using KeyWaitingHook = bool (*)(void* context);

void setKeyWaitingHook(KeyWaitingHook hook, void* context);

// What a front end gives the demo: it takes each picture the display scans
// out, it answers the keyboard test, and it ends at the return to text
// mode, before the banner is printed. Each function is given `context`.
struct FrontEnd {
    PictureHook takePicture;
    KeyWaitingHook isKeyWaiting;
    void (*end)(void* context);
    void* context;
};

// The adapter's mode hook has room for one pointer: the front end's, whose
// own context it passes on.
inline void endFrontEndAtTextMode(uint8_t mode, void* frontEnd)
{
    const FrontEnd& f = *static_cast<const FrontEnd*>(frontEnd);
    if (mode == modeText80x25) {
        f.end(f.context);
    }
}

// Attach `frontEnd` to the adapter and the keyboard test. It is kept where
// it is, not copied, until removeFrontEnd.
inline void installFrontEnd(FrontEnd& frontEnd)
{
    setPictureHook(frontEnd.takePicture, frontEnd.context);
    setModeHook(endFrontEndAtTextMode, &frontEnd);
    setKeyWaitingHook(frontEnd.isKeyWaiting, frontEnd.context);
}

// Detach the front end: nothing of the adapter's reaches it from now on.
inline void removeFrontEnd()
{
    setPictureHook(nullptr, nullptr);
    setModeHook(nullptr, nullptr);
    setKeyWaitingHook(nullptr, nullptr);
}
