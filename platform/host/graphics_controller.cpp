#include "host/graphics_controller.h"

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
    const uint8_t index = graphics.index & 0x0F;
    if (index < GraphicsController::registerCount) {
        graphics.registers[index] = value;
    }
}

uint8_t readGraphicsData(const GraphicsController& graphics)
{
    const uint8_t index = graphics.index & 0x0F;
    return index < GraphicsController::registerCount ? graphics.registers[index] : 0xFF;
}
