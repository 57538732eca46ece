// This file models the video BIOS's mode set, interrupt 10h function 00h,
// for the two modes the program uses.

#include "host/video_bios.h"
#include "host/adapter_state.h"
#include "platform/adapter.h"
#include "platform/vga_registers.h"

namespace {

struct ModeRegisters {
    uint8_t sequencer[Sequencer::registerCount];
    uint8_t crtc[CrtController::registerCount];
    uint8_t graphics[GraphicsController::registerCount];
};

// These are the standard register sets. Mode 13h has chain 4 with
// double-word addressing, 800 dots by 449 lines and the retrace on lines 412
// and 413.
constexpr ModeRegisters mode13h = {
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
};

// Mode 03h is odd/even text in planes 0 and 1. Its 9-dot characters and
// their clock are not modelled; the frame keeps mode 13h's timing.
constexpr ModeRegisters mode03h = {
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
};

} // namespace

void loadModeRegisters(uint8_t mode)
{
    EmulatedVga& vga = vgaAdapter;
    const ModeRegisters& set = (mode == mode320x200x256) ? mode13h : mode03h;
    for (uint8_t i = 0; i < Sequencer::registerCount; ++i) {
        writeSequencerIndex(vga.sequencer, i);
        writeSequencerData(vga.sequencer, set.sequencer[i]);
    }
    for (uint8_t i = 0; i < CrtController::registerCount; ++i) {
        writeCrtcIndex(vga.crtc, i);
        writeCrtcData(vga.crtc, set.crtc[i]);
    }
    for (uint8_t i = 0; i < GraphicsController::registerCount; ++i) {
        writeGraphicsIndex(vga.graphics, i);
        writeGraphicsData(vga.graphics, set.graphics[i]);
    }
    vga.sequencer.index = 0;
    vga.crtc.index = 0;
    vga.graphics.index = 0;
    vga.videoMode = (mode == mode320x200x256) ? mode320x200x256 : modeText80x25;
}

void setVideoMode(uint8_t mode)
{
    EmulatedVga& vga = vgaAdapter;
    noteAccess();
    logOperation(VgaOperationKind::setMode, 0, mode, 0);
    loadModeRegisters(static_cast<uint8_t>(mode & ~modeKeepMemory));
    // Bit 7 of the mode number keeps the memory. Mode 13h's clear reaches all
    // four planes here; the BIOS's default palette is not modelled, the DAC
    // is left black until the program loads its own. Text memory and the
    // font are not modelled either.
    if ((mode & modeKeepMemory) == 0 && vga.videoMode == mode320x200x256) {
        clearVideoMemory(vga.memory);
        resetDac(vga.dac);
    }
    if (vga.modeHook != nullptr) {
        vga.modeHook(vga.videoMode, vga.modeContext);
    }
}
