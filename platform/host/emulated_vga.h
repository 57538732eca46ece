#pragma once

// This is the emulated VGA adapter that stands in for the hardware on the
// host: the adapter operations of platform/adapter.h act on it, and tools
// and tests watch it through what is declared here.

#include <stdint.h>

#include "host/crt_controller.h"
#include "host/dac.h"
#include "host/graphics_controller.h"
#include "host/sequencer.h"
#include "host/video_memory.h"

constexpr uint16_t pictureWidth = 320;
constexpr uint16_t pictureHeight = 200;
constexpr uint32_t picturePixels = uint32_t{pictureWidth} * pictureHeight;

// Mode 13h's dot clock: 800 dots a line and 449 lines a frame make 70.086
// frames a second. The adapter's time is counted in these dots.
constexpr uint32_t dotsPerSecond = 25175000;

// A VgaPicture holds what the display scanned out at one vertical retrace:
// palette indices row after row, and the DAC's entries as they stood.
struct VgaPicture {
    uint8_t pixels[picturePixels];
    uint8_t dac[256][3];
    uint16_t startAddress;
    uint64_t retraceDot; // when the retrace began
};

using PictureHook = void (*)(const VgaPicture& picture, void* context);
using ModeHook = void (*)(uint8_t mode, void* context);

// A VgaClock says where the adapter's time comes from. With no functions set
// the clock is virtual: it stands still until the program polls the retrace
// status, then jumps to the moment the status changes, so every wait is
// instant and every run the same. A real-time source reads a monotonic clock
// and sleeps.
struct VgaClock {
    uint64_t (*readDots)(void* context);
    void (*sleepUntilDots)(uint64_t dot, void* context);
    void* context;
};

enum class VgaOperationKind : uint8_t {
    setMode,       // value: the mode
    writePort,     // address: the port; value: the byte
    writePortWord, // address: the port; value: the word
    readPort,      // address: the port; value: the byte read
    storeByte,     // address: the offset; value: the byte; mapMask as it stood
    storeWord,     // address: the offset; value: the word; mapMask as it stood
    fillWords,     // address: the first offset; value: the word; count words
    loadByte,      // address: the offset; value: the byte read
};

struct VgaOperation {
    VgaOperationKind kind;
    uint8_t mapMask;
    uint16_t address;
    uint16_t value;
    uint16_t count;
};

struct EmulatedVga {
    Sequencer sequencer;
    CrtController crtc;
    GraphicsController graphics;
    Dac dac;
    VideoMemory memory;

    uint8_t videoMode;
    uint64_t dotClock;
    // This is the start address as the display took it at the last retrace.
    uint16_t latchedStartAddress;
    // These are set while the last access was a read of input status 1, and
    // hold what it gave: a read that repeats it is a poll, and waits for the
    // change.
    bool statusPolled;
    uint8_t lastStatus;

    VgaClock clock;
    PictureHook pictureHook;
    void* pictureContext;
    ModeHook modeHook;
    void* modeContext;

    VgaOperation* log;
    uint32_t logCapacity;
    uint32_t logLength;
    bool logOverflowed;

    VgaPicture picture;
};

// Put the adapter in its power-on state: text mode registers, memory and DAC
// cleared, the clock at 0 and virtual, no hooks, no log.
void resetEmulatedVga();
const EmulatedVga& emulatedVga();

// Read byte `offset` of plane `plane` (0 to 3), whatever the memory mode:
// this is how a tool reads the planes back without going through the window.
uint8_t readPlaneByte(int plane, uint16_t offset);

void setPictureHook(PictureHook hook, void* context);
void setModeHook(ModeHook hook, void* context);
void setVgaClock(VgaClock clock);

// Move the adapter's time forward to `dot` (never back), passing any
// retrace on the way: for tests that place the clock, and for real-time
// front ends that keep the display running while the program computes.
void advanceVgaClockTo(uint64_t dot);

// Record every adapter operation into `entries` until stopped; what does not
// fit is dropped and flagged.
void startOperationLog(VgaOperation* entries, uint32_t capacity);
uint32_t stopOperationLog();
bool operationLogOverflowed();

// Work out the timing that the CRTC registers give, and what input status 1
// reads at `dot` under it.
FrameTiming currentFrameTiming();
uint8_t inputStatusAt(uint64_t dot);
