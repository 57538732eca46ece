#pragma once

#include <stdint.h>
#include <string>

#include "host/emulated_vga.h"

// The kitty graphics protocol takes a picture as 24-bit RGB, here
// compressed with zlib and coded in base64, in pieces: a terminal ignores a
// piece of more than 4096 characters without a word.

constexpr uint32_t kittyPieceLength = 4096;

// The work space of one picture, kept from one to the next.
struct KittyScratch {
    std::string row;        // one row of the scaled picture, RGB
    std::string compressed; // all of it, deflated
};

// Append the commands that send the picture as image `id`, each of its
// pixels `scale` by `scale`, without showing it; `rgb` holds each palette
// index's colour as 0xRRGGBB. No answer is asked for. The result is false
// when zlib fails, and nothing is appended.
bool appendKittyPicture(const VgaPicture& picture, const uint32_t rgb[256], uint32_t scale, uint32_t id,
                        KittyScratch& scratch, std::string& out);

// Append the commands that show image `id` at the cursor, its corner
// `offsetX`, `offsetY` pixels into the cursor's cell, the cursor staying,
// and then delete image `old` with its data.
void appendKittyShow(uint32_t id, uint32_t offsetX, uint32_t offsetY, uint32_t old, std::string& out);

// The command that deletes every picture, and frees their data.
constexpr char kittyDeleteAll[] = "\x1B_Ga=d,d=A,q=2\x1B\\";
