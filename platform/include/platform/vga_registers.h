#pragma once

#include <stdint.h>

#include "platform/vga_register_numbers.h"

// These are the VGA's ports, register indices and bits, as the hardware
// names them: the system programs the adapter with them and the emulated
// adapter decodes them.

// The sequencer has an index port and a data port.
constexpr uint16_t sequencerIndexPort = VGA_SEQUENCER_INDEX_PORT;
constexpr uint16_t sequencerDataPort = 0x3C5;
constexpr uint8_t sequencerMapMask = VGA_SEQUENCER_MAP_MASK;
constexpr uint8_t sequencerMemoryMode = 0x04;
constexpr uint8_t memoryModeOddEvenOff = 0x04;
constexpr uint8_t memoryModeChain4 = 0x08;

// The CRT controller sits at its colour addresses.
constexpr uint16_t crtcIndexPort = 0x3D4;
constexpr uint16_t crtcDataPort = 0x3D5;
constexpr uint8_t crtcHorizontalTotal = 0x00;
constexpr uint8_t crtcVerticalTotal = 0x06;
constexpr uint8_t crtcOverflow = 0x07;
constexpr uint8_t crtcStartAddressHigh = 0x0C;
constexpr uint8_t crtcStartAddressLow = 0x0D;
constexpr uint8_t crtcVerticalRetraceStart = 0x10;
constexpr uint8_t crtcVerticalRetraceEnd = 0x11;
constexpr uint8_t crtcOffset = 0x13;
constexpr uint8_t crtcUnderlineLocation = 0x14;
constexpr uint8_t underlineDoubleWord = 0x40;
constexpr uint8_t crtcModeControl = 0x17;
constexpr uint8_t modeControlAddressWrap = 0x20;
constexpr uint8_t modeControlByteMode = 0x40;

// The graphics controller is read back only by tools and checks, never by
// the demo itself.
constexpr uint16_t graphicsIndexPort = 0x3CE;
constexpr uint16_t graphicsDataPort = 0x3CF;
constexpr uint8_t graphicsReadMapSelect = 0x04;

// Input status 1 sits at its colour address.
constexpr uint16_t inputStatus1Port = 0x3DA;
constexpr uint8_t inputStatusDisplayDisabled = 0x01;
constexpr uint8_t inputStatusVerticalRetrace = 0x08;

// DAC: a read of the read index port gives the DAC's state instead.
constexpr uint16_t dacReadIndexPort = 0x3C7;
constexpr uint16_t dacWriteIndexPort = 0x3C8;
constexpr uint16_t dacDataPort = 0x3C9;

// These are the video BIOS modes (interrupt 10h function 00h); bit 7 of the
// number keeps the memory.
constexpr uint8_t mode320x200x256 = 0x13;
constexpr uint8_t modeText80x25 = 0x03;
constexpr uint8_t modeKeepMemory = 0x80;
