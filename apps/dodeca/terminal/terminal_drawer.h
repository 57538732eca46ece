#pragma once

#include <atomic>
#include <mutex>
#include <stdint.h>

#include "dodeca/terminal/terminal_mode.h"
#include "host/emulated_vga.h"

// The drawing thread shows the adapter's pictures on the terminal. It asks
// the terminal, once, what it can show and chooses the output; then it
// draws the newest picture each time the terminal has taken the last (and,
// where the pictures are paced on its answers, they let it), reading the
// input meanwhile to tell the terminal's answers from the keys. At the end
// it reads away what the terminal still owes and puts the screen back.

struct PictureSlot {
    uint8_t pixels[picturePixels];
    uint8_t dac[256][3];
};

// What the adapter's thread and the drawing thread share.
struct DrawerShared {
    std::mutex lock;
    bool pictureWaiting = false;
    bool stopping = false;
    PictureSlot waiting;
    // These are set before the drawing thread starts.
    TerminalMode mode;
    TerminalOutput requested = TerminalOutput::automatic;
    // A byte on this pipe wakes the drawing thread: a picture waits, or the
    // run ends.
    int wakeRead = -1;
    int wakeWrite = -1;
    // What the drawing thread tells the adapter's key test: a key has been
    // read, and whether standard input is the drawing thread's to read.
    std::atomic<bool> keyHeld{false};
    std::atomic<bool> drawerReadsInput{true};
};

// Draw until the run ends (stopDrawer), then put the screen back.
void runDrawer(DrawerShared& shared);

// Leave `picture` for the drawing thread, in place of one still waiting.
void leavePicture(DrawerShared& shared, const VgaPicture& picture);

// Say whether the key that ends the run waits: read by the drawing thread
// (among the terminal's answers), or on standard input where that thread
// no longer reads it.
bool isDrawerKeyWaiting(const DrawerShared& shared);

// End the run: the drawing thread puts the screen back and returns.
void stopDrawer(DrawerShared& shared);
