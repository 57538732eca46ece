/*
 * Turns a palette-indexed picture into the text of kitty graphics commands: each pixel is looked
 * up in the palette, enlarged, deflated, coded in base64 and cut into pieces. The compressed bytes
 * pass from one step to the next through the caller's KittyScratch, and output is appended only
 * once compression has succeeded. Sending and showing are separate steps: an image has to be sent
 * under an id before that id can be shown in place of the old one.
 */
#include "dodeca/terminal/kitty_picture.h"

#include <cstdio>
#include <zlib.h>

namespace {

constexpr char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four digits; a tail of one or two bytes is filled with zero bits and padded
// with "=". A lone 0xFF gives v = 0xFF0000, digits 63 and 48, so "/w==".
void appendBase64(const uint8_t* bytes, size_t count, std::string& out)
{
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        out += base64Digits[v >> 18];
        out += base64Digits[v >> 12 & 63];
        out += base64Digits[v >> 6 & 63];
        out += base64Digits[v & 63];
    }
    if (i < count) {
        const bool two = i + 2 == count;
        const uint32_t v = uint32_t{bytes[i]} << 16 | (two ? uint32_t{bytes[i + 1]} << 8 : 0);
        out += base64Digits[v >> 18];
        out += base64Digits[v >> 12 & 63];
        out += two ? base64Digits[v >> 6 & 63] : '=';
        out += '=';
    }
}

// Deflate the scaled picture row by row, so that only one row of it is
// ever held uncompressed.
bool compressPicture(const VgaPicture& picture, const uint32_t rgb[256], uint32_t scale, KittyScratch& s)
{
    const uint32_t width = pictureWidth * scale;
    s.row.resize(size_t{width} * 3);
    s.compressed.clear();
    z_stream stream{};
    // The fastest level: the picture is flat colour, which any level packs
    // well, and there are 70 of them a second.
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) {
        return false;
    }
    uint8_t output[65536];
    bool ok = true;
    const uint32_t height = pictureHeight * scale;
    // The loop runs one pass beyond the last row: at y == height there is no new input, and
    // deflate is only told to finish the stream.
    for (uint32_t y = 0; y <= height && ok; ++y) {
        const bool last = y == height;
        if (!last) {
            // Integer division repeats pixels in both directions: at scale 3, rows 0 to 2 all read
            // source row 0.
            const uint8_t* source = picture.pixels + (y / scale) * pictureWidth;
            auto* row = reinterpret_cast<uint8_t*>(s.row.data());
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t colour = rgb[source[x / scale]];
                row[3 * x] = static_cast<uint8_t>(colour >> 16);
                row[3 * x + 1] = static_cast<uint8_t>(colour >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(colour);
            }
            stream.next_in = row;
            stream.avail_in = static_cast<uInt>(s.row.size());
        }
        int result = Z_OK;
        do {
            stream.next_out = output;
            stream.avail_out = sizeof output;
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR is no failure here: it comes when the previous call filled the output
            // exactly and nothing was left to write.
            if (result == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            s.compressed.append(reinterpret_cast<const char*>(output), sizeof output - stream.avail_out);
        } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return ok;
}

} // namespace

bool appendKittyPicture(const VgaPicture& picture, const uint32_t rgb[256], uint32_t scale, uint32_t id,
                        KittyScratch& scratch, std::string& out)
{
    if (!compressPicture(picture, rgb, scale, scratch)) {
        return false;
    }
    // Three bytes are four base64 digits: whole groups a piece, so that
    // each piece decodes on its own.
    constexpr size_t bytesAPiece = kittyPieceLength / 4 * 3;
    const auto* bytes = reinterpret_cast<const uint8_t*>(scratch.compressed.data());
    const size_t count = scratch.compressed.size();
    // With 3072 bytes a piece, 6144 bytes make two pieces, the second full and marked m=0, with no
    // empty one after it.
    for (size_t at = 0; at == 0 || at < count; at += bytesAPiece) {
        const bool more = at + bytesAPiece < count;
        if (at == 0) {
            char keys[160];
            const int length = std::snprintf(keys, sizeof keys, "\x1B_Ga=t,i=%u,f=24,s=%u,v=%u,o=z,q=2,m=%d;",
                                             id, pictureWidth * scale, pictureHeight * scale, more ? 1 : 0);
            out.append(keys, static_cast<size_t>(length));
        } else {
            out += more ? "\x1B_Gm=1;" : "\x1B_Gm=0;";
        }
        appendBase64(bytes + at, more ? bytesAPiece : count - at, out);
        out += "\x1B\\";
    }
    return true;
}

// The new image is placed before the old one is deleted, so a picture stays up throughout.
void appendKittyShow(uint32_t id, uint32_t offsetX, uint32_t offsetY, uint32_t old, std::string& out)
{
    // The longest text is 84 characters: 44 fixed and four numbers of up to ten digits.
    char keys[128];
    const int length =
        std::snprintf(keys, sizeof keys, "\x1B_Ga=p,i=%u,q=2,C=1,X=%u,Y=%u\x1B\\\x1B_Ga=d,d=I,i=%u,q=2\x1B\\",
                      id, offsetX, offsetY, old);
    out.append(keys, static_cast<size_t>(length));
}
