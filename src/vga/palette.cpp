/*
 * Programs the VGA colour table for the four ramps: each pass of the loop sets one level in every
 * ramp, so 64 passes of four entries fill all 256.
 */
#include "vga/palette.h"

#include "platform/adapter.h"
#include "platform/vga_registers.h"

void setDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    // Every entry names its own index: the DAC's advance is not relied on.
    writePort(dacWriteIndexPort, index);
    // The DAC takes the components in this order, after the index.
    writePort(dacDataPort, red);
    writePort(dacDataPort, green);
    writePort(dacDataPort, blue);
}

void loadPalette()
{
    for (int16_t i = 0; i < 64; ++i) {
        const uint8_t level = static_cast<uint8_t>(i);
        setDacEntry(static_cast<uint8_t>(rampBlue * 64 + i), 0, 0, level);
        setDacEntry(static_cast<uint8_t>(rampGreen * 64 + i), 0, level, 0);
        setDacEntry(static_cast<uint8_t>(rampRed * 64 + i), level, 0, 0);
        setDacEntry(static_cast<uint8_t>(rampYellow * 64 + i), level, level, 0);
    }
}
