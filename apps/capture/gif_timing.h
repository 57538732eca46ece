#pragma once

#include <cstdint>

// Browsers slow any GIF frame shorter than 2 hundredths of a second down to
// a tenth, and the demo shows 70 pictures a second: so the GIF keeps every
// other picture, counted back from the last one (which it always holds), and
// gives each about 2.85 hundredths. The delays are rounded from the pictures'
// true times, not one by one, so the GIF keeps the demo's speed over any
// length: mostly 3, now and then 2.
bool isGifPicture(uint32_t pass, uint32_t passes);

// Return how long kept picture `kept` (0 for the first kept) stays, in
// hundredths of a second, when the display shows a picture every
// `dotsPerPicture`.
uint16_t gifDelay(uint32_t kept, uint64_t dotsPerPicture);
