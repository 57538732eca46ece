#pragma once

#include <stdint.h>

// VGA ports and register indices, as the hardware names them.

constexpr uint16_t sequencerIndexPort = 0x3C4;
constexpr uint16_t sequencerDataPort = 0x3C5;
constexpr uint8_t sequencerMapMask = 0x02;
constexpr uint8_t sequencerMemoryMode = 0x04;
constexpr uint8_t memoryModeOddEvenOff = 0x04;
constexpr uint8_t memoryModeChain4 = 0x08;

constexpr uint16_t crtcIndexPort = 0x3D4;
constexpr uint16_t crtcDataPort = 0x3D5;
constexpr uint8_t crtcStartAddressHigh = 0x0C;
constexpr uint8_t crtcStartAddressLow = 0x0D;
constexpr uint8_t crtcUnderlineLocation = 0x14;
constexpr uint8_t underlineDoubleWord = 0x40;
constexpr uint8_t crtcModeControl = 0x17;
constexpr uint8_t modeControlByteMode = 0x40;

// Read back only by tools and checks, never by the demo itself.
constexpr uint16_t graphicsIndexPort = 0x3CE;
constexpr uint8_t graphicsReadMapSelect = 0x04;
constexpr uint16_t dacReadIndexPort = 0x3C7;

constexpr uint16_t inputStatus1Port = 0x3DA;
constexpr uint8_t inputStatusVerticalRetrace = 0x08;

constexpr uint16_t dacWriteIndexPort = 0x3C8;
constexpr uint16_t dacDataPort = 0x3C9;

constexpr uint8_t mode320x200x256 = 0x13;
constexpr uint8_t modeText80x25 = 0x03;
