#pragma once

// Set mode 13h, unchain it into four planes of byte-addressed memory (two
// pages) and clear all 256 KiB.
void enterPlanarMode();

// Go back to the 80 by 25 text mode.
void enterTextMode();
