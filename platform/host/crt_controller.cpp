#include "host/crt_controller.h"

#include "host/indexed_registers.h"

void resetCrtController(CrtController& crtc)
{
    crtc = CrtController{};
}

void writeCrtcIndex(CrtController& crtc, uint8_t value)
{
    crtc.index = value;
}

void writeCrtcData(CrtController& crtc, uint8_t value)
{
    if (uint8_t* const selected = selectedRegister(crtc.registers, crtc.index, CrtController::indexMask)) {
        *selected = value;
    }
}

uint8_t readCrtcData(const CrtController& crtc)
{
    return readSelectedRegister(crtc.registers, crtc.index, CrtController::indexMask);
}

uint16_t crtcStartAddress(const CrtController& crtc)
{
    return static_cast<uint16_t>(crtc.registers[crtcStartAddressHigh] << 8 |
                                 crtc.registers[crtcStartAddressLow]);
}

FrameTiming crtcFrameTiming(const CrtController& crtc)
{
    const uint8_t* r = crtc.registers;
    const uint8_t over = r[crtcOverflow];
    // Bits 8 and 9 of the vertical counts live in the overflow register.
    const uint32_t verticalTotal = r[crtcVerticalTotal] | (over & 0x01u) << 8 | (over & 0x20u) << 4;
    const uint32_t retraceStart = r[crtcVerticalRetraceStart] | (over & 0x04u) << 6 | (over & 0x80u) << 2;
    // The retrace ends at the first line whose low four bits match the end
    // register, after the start line.
    const uint32_t endNibble = r[crtcVerticalRetraceEnd] & 0x0F;
    uint32_t retraceLength = (endNibble - retraceStart) & 0x0F;
    if (retraceLength == 0) {
        retraceLength = 16;
    }
    FrameTiming timing;
    // Horizontal total counts character clocks less 5, of 8 dots each in the
    // 256-colour mode; vertical total counts lines less 2.
    timing.dotsPerLine = (r[crtcHorizontalTotal] + 5u) * 8u;
    timing.linesPerFrame = verticalTotal + 2;
    timing.retraceStartLine = retraceStart;
    timing.retraceEndLine = retraceStart + retraceLength;
    return timing;
}

uint16_t crtcMemoryAddress(const CrtController& crtc, uint16_t counter)
{
    if (crtc.registers[crtcUnderlineLocation] & underlineDoubleWord) {
        return static_cast<uint16_t>(counter << 2);
    }
    if (crtc.registers[crtcModeControl] & modeControlByteMode) {
        return counter;
    }
    // Word mode: the counter moves up one place and bit 13, or bit 15 with
    // address wrap set, comes round into bit 0.
    const int wrapBit = (crtc.registers[crtcModeControl] & modeControlAddressWrap) ? 15 : 13;
    return static_cast<uint16_t>(counter << 1 | ((counter >> wrapBit) & 1));
}
