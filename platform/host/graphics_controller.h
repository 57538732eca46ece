#pragma once

#include <stdint.h>

#include "platform/vga_registers.h"

// The graphics controller sits at ports 0x3CE (index) and 0x3CF (data). The
// adapter models Read Map Select (4), the plane that a read of the window
// returns while the memory is unchained. The write path is that of write
// mode 0 with set/reset, rotation and logical operations off, as the mode
// set leaves it.
struct GraphicsController {
    static constexpr uint8_t registerCount = 9;
    static constexpr uint8_t indexMask = 0x0F;

    uint8_t index;
    uint8_t registers[registerCount];
};

void resetGraphicsController(GraphicsController& graphics);
void writeGraphicsIndex(GraphicsController& graphics, uint8_t value);
void writeGraphicsData(GraphicsController& graphics, uint8_t value);
uint8_t readGraphicsData(const GraphicsController& graphics);
