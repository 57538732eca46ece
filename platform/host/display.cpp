// This file models the display side of the adapter: the frame's timing from
// the CRTC, the vertical retrace seen through input status 1, the start
// address latched at each retrace, and the scan-out of the picture the
// display then shows.

#include <bit>
#include <cstring>

#include "host/adapter_state.h"
#include "host/display.h"
#include "platform/vga_registers.h"

namespace {

// Display disabled reads 1 whenever the display is blanked; only the
// vertical retrace part of that is modelled, not the horizontal blanking of
// every line.

struct FrameDots {
    uint64_t frame;
    uint64_t retraceStart; // from the start of a frame
    uint64_t retraceEnd;
};

FrameDots frameDots()
{
    const FrameTiming timing = currentFrameTiming();
    return {uint64_t{timing.dotsPerLine} * timing.linesPerFrame,
            uint64_t{timing.dotsPerLine} * timing.retraceStartLine,
            uint64_t{timing.dotsPerLine} * timing.retraceEndLine};
}

// The display fetches 80 character clocks a row, four pixels each, one from
// every plane of the addressed cell, plane 0 leftmost. Rows are Offset * 2
// counter steps apart.
void scanOutPicture(EmulatedVga& vga)
{
    VgaPicture& picture = vga.picture;
    const CrtController& crtc = vga.crtc;
    const uint16_t start = vga.latchedStartAddress;
    const uint16_t rowStep = static_cast<uint16_t>(crtc.registers[crtcOffset] * 2);
    const bool byteAddressed = crtcMemoryAddress(crtc, 1) == 1;
    constexpr uint16_t cellsPerRow = pictureWidth / 4;
    for (uint16_t row = 0; row < pictureHeight; ++row) {
        const uint16_t counter = static_cast<uint16_t>(start + row * rowStep);
        uint8_t* out = picture.pixels + uint32_t{row} * pictureWidth;
        if constexpr (std::endian::native == std::endian::little) {
            if (byteAddressed && counter + uint32_t{cellsPerRow} <= VideoMemory::cellCount) {
                // Plane p lies in byte p, so a row of cells is a row of
                // pixels.
                std::memcpy(out, &vga.memory.cells[counter], cellsPerRow * 4);
                continue;
            }
        }
        for (uint16_t i = 0; i < cellsPerRow; ++i) {
            const uint32_t cell =
                vga.memory.cells[crtcMemoryAddress(crtc, static_cast<uint16_t>(counter + i))];
            for (int plane = 0; plane < 4; ++plane) {
                out[4 * i + plane] = planeByte(cell, plane);
            }
        }
    }
    std::memcpy(picture.dac, vga.dac.entries, sizeof picture.dac);
    picture.startAddress = start;
}

// At the start of the vertical retrace the CRTC takes the start address for
// the next frame, which the display then scans out.
void beginRetrace(EmulatedVga& vga, uint64_t dot)
{
    vga.latchedStartAddress = crtcStartAddress(vga.crtc);
    if (vga.videoMode != mode320x200x256) {
        return;
    }
    scanOutPicture(vga);
    vga.picture.retraceDot = dot;
    if (vga.pictureHook != nullptr) {
        vga.pictureHook(vga.picture, vga.pictureContext);
    }
}

uint64_t nextStatusChange(uint64_t dot)
{
    const FrameDots f = frameDots();
    const uint64_t within = dot % f.frame;
    const uint64_t frameStart = dot - within;
    if (within < f.retraceStart) {
        return frameStart + f.retraceStart;
    }
    if (within < f.retraceEnd) {
        return frameStart + f.retraceEnd;
    }
    return frameStart + f.frame + f.retraceStart;
}

void syncWithClock(EmulatedVga& vga)
{
    if (vga.clock.readDots != nullptr) {
        advanceVgaClockTo(vga.clock.readDots(vga.clock.context));
    }
}

} // namespace

FrameTiming currentFrameTiming()
{
    return crtcFrameTiming(vgaAdapter.crtc);
}

uint8_t inputStatusAt(uint64_t dot)
{
    const FrameDots f = frameDots();
    const uint64_t within = dot % f.frame;
    const bool retrace = within >= f.retraceStart && within < f.retraceEnd;
    return retrace ? inputStatusVerticalRetrace | inputStatusDisplayDisabled : 0;
}

void advanceVgaClockTo(uint64_t dot)
{
    EmulatedVga& vga = vgaAdapter;
    if (dot <= vga.dotClock) {
        return;
    }
    // Only the last retrace begun in (now, dot] matters: the ones before it
    // were covered by the same picture.
    const FrameDots f = frameDots();
    if (dot >= f.retraceStart) {
        const uint64_t lastStart = (dot - f.retraceStart) / f.frame * f.frame + f.retraceStart;
        if (lastStart > vga.dotClock) {
            vga.dotClock = lastStart;
            beginRetrace(vga, lastStart);
        }
    }
    vga.dotClock = dot;
}

uint8_t readInputStatus1()
{
    EmulatedVga& vga = vgaAdapter;
    syncWithClock(vga);
    uint8_t status = inputStatusAt(vga.dotClock);
    if (vga.statusPolled && status == vga.lastStatus) {
        // A program that reads the same status twice in a row is waiting for
        // it to change: let the time pass at once (or sleep until then).
        const uint64_t change = nextStatusChange(vga.dotClock);
        if (vga.clock.sleepUntilDots != nullptr) {
            vga.clock.sleepUntilDots(change, vga.clock.context);
        }
        advanceVgaClockTo(change);
        status = inputStatusAt(vga.dotClock);
    }
    vga.statusPolled = true;
    vga.lastStatus = status;
    return status;
}
