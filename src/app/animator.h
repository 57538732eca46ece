#pragma once

#include <stdint.h>

// An Animator is the state of the animation loop. The five moving
// quantities come first, their increments after radius and ramp in the same
// order. All arithmetic on the fields is 16-bit and wraps.
struct Animator {
    uint16_t posX;
    uint16_t posY;
    int16_t angleX;
    int16_t angleY;
    int16_t angleZ;
    uint16_t radius;
    uint16_t ramp;
    int16_t velocityX;
    int16_t velocityY;
    int16_t spinX;
    int16_t spinY;
    int16_t spinZ;
};

// The animation starts centred on the screen, at rest, turning 2, 1 and 2
// degrees a frame about X, Y and Z, in the blue ramp.
Animator makeAnimator();

// Move and turn by one frame's increments, bounce off the screen edges and
// bring the angles back into 0 to 359.
void advanceAnimator(Animator& state);

// Bring an angle back into 0 to 359 after a step of -360 to 360. A step past
// 359 lands on 0, not on the remainder: the spins divide 360, so nothing is
// lost.
int16_t wrapAngle(int16_t angle);

// Negate `velocity` when `position` leaves [radius + radius / 2,
// extent - radius - radius / 2], unsigned, so a position wrapped below 0
// also bounces.
int16_t bounceVelocity(uint16_t position, uint16_t extent, uint16_t radius, int16_t velocity);
