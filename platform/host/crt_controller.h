#pragma once

#include <stdint.h>

// CRT controller, ports 0x3D4 (index) and 0x3D5 (data). It times the frame
// and counts the scan-out addresses: from Start Address High/Low, in steps
// of one plane byte (byte mode), or shifted one place (word mode) or two
// (double-word addressing, which mode 13h uses with chain 4).
struct CrtController {
    static constexpr uint8_t registerCount = 0x19;
    static constexpr uint8_t horizontalTotal = 0x00;
    static constexpr uint8_t verticalTotal = 0x06;
    static constexpr uint8_t overflow = 0x07;
    static constexpr uint8_t startAddressHigh = 0x0C;
    static constexpr uint8_t startAddressLow = 0x0D;
    static constexpr uint8_t verticalRetraceStart = 0x10;
    static constexpr uint8_t verticalRetraceEnd = 0x11;
    static constexpr uint8_t offset = 0x13;
    static constexpr uint8_t underlineLocation = 0x14;
    static constexpr uint8_t underlineDoubleWord = 0x40;
    static constexpr uint8_t modeControl = 0x17;
    static constexpr uint8_t modeControlByteMode = 0x40;
    static constexpr uint8_t modeControlAddressWrap = 0x20;

    uint8_t index;
    uint8_t registers[registerCount];
};

// The frame's timing, in dots, as the CRTC's totals and retrace registers
// give it.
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
// The plane-byte address that the CRTC fetches for address counter value
// `counter`, in the addressing mode its registers select.
uint16_t crtcMemoryAddress(const CrtController& crtc, uint16_t counter);
