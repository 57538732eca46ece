/*
 * Sets up the animation state and steps it frame by frame. runDemo draws from the Animator before
 * advancing it, so the first frame shows the starting values. Each step moves position and angles
 * first, then tests the results.
 */
#include "app/animator.h"

#include "app/run_demo.h"
#include "vga/planar_layout.h"

Animator makeAnimator()
{
    Animator state;
    state.posX = 160;
    state.posY = 100;
    state.angleX = 0;
    state.angleY = 0;
    state.angleZ = 0;
    state.radius = static_cast<uint16_t>(modelRadius);
    state.ramp = 0;
    state.velocityX = 0;
    state.velocityY = 0;
    state.spinX = 2;
    state.spinY = 1;
    state.spinZ = 2;
    return state;
}

int16_t wrapAngle(int16_t angle)
{
    if (angle < 0) {
        angle = static_cast<int16_t>(angle + 360);
    }
    // An angle of 358 with a spin of 2 reaches 360 and becomes 0.
    if (angle > 359) {
        angle = 0;
    }
    return angle;
}

int16_t bounceVelocity(uint16_t position, uint16_t extent, uint16_t radius, int16_t velocity)
{
    // A radius of 80 gives half 40 and lower 120; an extent of 320 then gives upper 200.
    const uint16_t half = static_cast<uint16_t>(radius >> 1);
    const uint16_t upper = static_cast<uint16_t>(extent - radius - half);
    const uint16_t lower = static_cast<uint16_t>(radius + half);
    // For a height of 200 the limits cross (80 below 120): every position
    // fails one test, and the vertical velocity is negated every frame.
    if (position > upper || position < lower) {
        return static_cast<int16_t>(-velocity);
    }
    return velocity;
}

void advanceAnimator(Animator& state)
{
    state.posX = static_cast<uint16_t>(state.posX + state.velocityX);
    state.posY = static_cast<uint16_t>(state.posY + state.velocityY);
    state.angleX = static_cast<int16_t>(state.angleX + state.spinX);
    state.angleY = static_cast<int16_t>(state.angleY + state.spinY);
    state.angleZ = static_cast<int16_t>(state.angleZ + state.spinZ);
    // The position is not clamped, so a reversed velocity first acts in the next frame.
    state.velocityX = bounceVelocity(state.posX, screenWidth, state.radius, state.velocityX);
    state.velocityY = bounceVelocity(state.posY, screenHeight, state.radius, state.velocityY);
    // The angles index the trig tables unreduced, so they must be wrapped before the next draw.
    state.angleX = wrapAngle(state.angleX);
    state.angleY = wrapAngle(state.angleY);
    state.angleZ = wrapAngle(state.angleZ);
}
