#pragma once

#include <stdint.h>

// C linkage: the DOS build's 386 version of fillHalfTriangle, which has the
// span filler inside it, reads these two by name, the colour as a byte and
// the page as a word.
extern "C" {

// The colour and the page of the spans being filled, set by fillTriangle for
// each triangle. Before the first one: colour 1, page 0.
extern uint8_t fillColour;
extern uint16_t fillPage;
}
static_assert(__is_same(decltype(fillColour), uint8_t) && __is_same(decltype(fillPage), uint16_t));

// Fill `count` pixels (at least 1) from linear pixel index y * 320 + x along
// row y of page fillPage with fillColour. The run must stay on its row.
void fillSpan(uint16_t index, uint16_t count);
