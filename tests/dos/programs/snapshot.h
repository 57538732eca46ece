#pragma once

// Write what the adapter holds, as the host's capture tool does, to files in
// the current directory: VRAM.BIN, the four planes of 64 KiB, plane 0
// first; DAC.BIN, the 256 entries as red, green, blue, each 0 to 63;
// START.BIN, the CRTC start address, low byte first. False when a file could
// not be written.
bool writeAdapterSnapshot();
