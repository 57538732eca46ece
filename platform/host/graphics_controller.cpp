/*
 * Keeps the graphics controller's index and registers; the index is stored whole and masked only
 * when data is accessed.
 */
#include "host/graphics_controller.h"

#include "host/indexed_registers.h"

void resetGraphicsController(GraphicsController& graphics)
{
    graphics = GraphicsController{};
}

void writeGraphicsIndex(GraphicsController& graphics, uint8_t value)
{
    graphics.index = value;
}

void writeGraphicsData(GraphicsController& graphics, uint8_t value)
{
    // Index 0x14 decodes to register 4; decoded 9 to 15 give null, and the write is dropped.
    if (uint8_t* const selected =
            selectedRegister(graphics.registers, graphics.index, GraphicsController::indexMask)) {
        *selected = value;
    }
}

uint8_t readGraphicsData(const GraphicsController& graphics)
{
    return readSelectedRegister(graphics.registers, graphics.index, GraphicsController::indexMask);
}
