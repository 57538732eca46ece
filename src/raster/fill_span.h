#pragma once

#include <stdint.h>

// The colour and the page of the spans being filled, set by fillTriangle for
// each triangle. Before the first one: colour 1, page 0.
extern uint8_t fillColour;
extern uint16_t fillPage;

// Fill `count` pixels (at least 1) from linear pixel index y * 320 + x along
// row y of page fillPage with fillColour. The run must stay on its row.
void fillSpan(uint16_t index, uint16_t count);
