/*
 * Holds the one adapter instance that the port, memory and display code share, sets its power-on
 * state, and gives tools their hooks, clock and plane reads.
 */
#include "host/adapter_state.h"
#include "host/video_bios.h"
#include "platform/vga_registers.h"

EmulatedVga vgaAdapter;

void resetEmulatedVga()
{
    EmulatedVga& vga = vgaAdapter;
    resetSequencer(vga.sequencer);
    resetCrtController(vga.crtc);
    resetGraphicsController(vga.graphics);
    resetDac(vga.dac);
    clearVideoMemory(vga.memory);
    // The blocks are cleared first, then loaded directly: unlike setVideoMode, this logs no
    // operation and calls no mode hook.
    loadModeRegisters(modeText80x25);
    vga.dotClock = 0;
    vga.latchedStartAddress = 0;
    vga.statusPolled = false;
    vga.lastStatus = 0;
    vga.clock = VgaClock{nullptr, nullptr, nullptr};
    vga.pictureHook = nullptr;
    vga.pictureContext = nullptr;
    vga.modeHook = nullptr;
    vga.modeContext = nullptr;
    vga.log = nullptr;
    vga.logCapacity = 0;
    vga.logLength = 0;
    vga.logOverflowed = false;
}

const EmulatedVga& emulatedVga()
{
    return vgaAdapter;
}

uint8_t readPlaneByte(int plane, uint16_t offset)
{
    // The mask wraps the plane number, so 5 reads plane 1.
    return planeByte(vgaAdapter.memory.cells[offset], plane & 3);
}

void setPictureHook(PictureHook hook, void* context)
{
    vgaAdapter.pictureHook = hook;
    vgaAdapter.pictureContext = context;
}

void setModeHook(ModeHook hook, void* context)
{
    vgaAdapter.modeHook = hook;
    vgaAdapter.modeContext = context;
}

void setVgaClock(VgaClock clock)
{
    vgaAdapter.clock = clock;
}
