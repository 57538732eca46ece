#pragma once

#include <stdint.h>

#include "platform/vga_registers.h"

// The CRT controller sits at ports 0x3D4 (index) and 0x3D5 (data). It times
// the frame and counts the scan-out addresses: from Start Address High/Low,
// in steps of one plane byte (byte mode), or shifted one place (word mode)
// or two (double-word addressing, which mode 13h uses with chain 4).
struct CrtController {
    static constexpr uint8_t registerCount = 0x19;
    static constexpr uint8_t indexMask = 0x1F;

    uint8_t index;
    uint8_t registers[registerCount];
};

// FrameTiming holds the frame's timing, in dots, as the CRTC's totals and
// retrace registers give it.
struct FrameTiming {
    uint32_t dotsPerLine;
    uint32_t linesPerFrame;
    uint32_t retraceStartLine;
    uint32_t retraceEndLine; // first line after the retrace
};

void resetCrtController(CrtController& crtc);
void writeCrtcIndex(CrtController& crtc, uint8_t value);
void writeCrtcData(CrtController& crtc, uint8_t value);
uint8_t readCrtcData(const CrtController& crtc);

uint16_t crtcStartAddress(const CrtController& crtc);
FrameTiming crtcFrameTiming(const CrtController& crtc);
// Return the plane-byte address that the CRTC fetches for address counter
// value `counter`, in the addressing mode its registers select.
uint16_t crtcMemoryAddress(const CrtController& crtc, uint16_t counter);
