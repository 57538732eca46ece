/*
 * Encodes pictures into an animated GIF through giflib, whose bytes go to an OutputFile by way of
 * writeToOutput. startGifStream only prepares the buffers; the first addGifFrame opens the
 * encoder, because the header holds that frame's palette as the global colour table. Each later
 * frame is compared with the picture kept in the stream, reduced to what changed, and then copied
 * into that picture for the next comparison. finishGifStream must come last to complete the file,
 * and fail turns an error from either layer into one message.
 */
#include "capture/gif_output.h"

#include <cstring>
#include <gif_lib.h>

#include "picture/changed_rectangle.h"

namespace {

// giflib takes any result other than length as a failed write, so 0 reports the failure. UserData
// is the file pointer that openGif passed to EGifOpen.
int writeToOutput(GifFileType* gif, const GifByteType* data, int length)
{
    OutputFile& file = *static_cast<OutputFile*>(gif->UserData);
    return writeOutput(file, data, static_cast<size_t>(length)) ? length : 0;
}

// The result is false in every case, so that callers can return it directly.
bool fail(GifStream& stream, std::string& error)
{
    // giflib says only "Write failed"; the file knows which it is and why.
    if (stream.file != nullptr && describeWriteError(*stream.file, error)) {
        return false;
    }
    // Without an open handle, either because EGifOpen failed or because finishGifStream has let go
    // of it, the code is in gifError.
    const int code = stream.gif != nullptr ? stream.gif->Error : stream.gifError;
    const char* text = GifErrorString(code);
    error =
        std::string("giflib could not encode the animation: ") + (text != nullptr ? text : "unknown error");
    return false;
}

bool samePalette(const PaletteRgb& a, const PaletteRgb& b)
{
    return std::memcmp(a.entries, b.entries, sizeof a.entries) == 0;
}

// The caller owns the map and frees it with GifFreeMapObject. It is null when giflib cannot
// allocate it.
ColorMapObject* makeColourMap(const PaletteRgb& palette)
{
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = {palette.entries[i][0], palette.entries[i][1], palette.entries[i][2]};
    }
    return GifMakeMapObject(256, colours);
}

// A loop count of 0 in the NETSCAPE2.0 application block: play forever.
bool putLoopForever(GifFileType* gif)
{
    const GifByteType loop[3] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool openGif(GifStream& stream, const PaletteRgb& palette)
{
    stream.gif = EGifOpen(stream.file, writeToOutput, &stream.gifError);
    if (stream.gif == nullptr) {
        return false;
    }
    // This must come before EGifPutScreenDesc, which writes the version into the header; the
    // extension blocks used here need GIF89a.
    EGifSetGifVersion(stream.gif, true);
    ColorMapObject* map = makeColourMap(palette);
    const bool ok = map != nullptr &&
                    EGifPutScreenDesc(stream.gif, static_cast<int>(stream.width),
                                      static_cast<int>(stream.height), 8, 0, map) == GIF_OK &&
                    putLoopForever(stream.gif);
    // giflib has made its own copy of the map, and a null map is accepted here.
    GifFreeMapObject(map);
    stream.firstPalette = palette;
    return ok;
}

// The rectangle that holds every pixel that differs from what is shown; an
// unchanged picture still gets a frame, of one pixel, to hold its time.
PictureRectangle changedRectangle(const GifStream& stream, const uint8_t* pixels)
{
    const PictureRectangle changed =
        findChangedRectangle(pixels, stream.shown.data(), stream.width, stream.height);
    // A width of 0 means that nothing changed.
    return changed.width == 0 ? PictureRectangle{0, 0, 1, 1} : changed;
}

// An index that no pixel of the rectangle uses, to stand for "unchanged";
// -1 when all 256 are used.
int unusedIndex(const GifStream& stream, const uint8_t* pixels, const PictureRectangle& r)
{
    // Only the rectangle counts, since the index has a special meaning in this one frame: if its
    // pixels use 0 to 9, the result is 10, even when 10 appears elsewhere in the picture.
    bool used[256] = {};
    for (uint32_t y = r.top; y < r.top + r.height; ++y) {
        const uint8_t* row = pixels + y * stream.width + r.left;
        for (uint32_t x = 0; x < r.width; ++x) {
            used[row[x]] = true;
        }
    }
    for (int i = 0; i < 256; ++i) {
        if (!used[i]) {
            return i;
        }
    }
    return -1;
}

bool putTiming(GifFileType* gif, uint16_t delay, int transparent)
{
    GraphicsControlBlock control;
    // The frame must stay on the screen, or the transparent pixels of the next one would have
    // nothing to show through.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = transparent >= 0 ? transparent : NO_TRANSPARENT_COLOR;
    GifByteType block[4];
    const size_t length = EGifGCBToExtension(&control, block);
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) == GIF_OK;
}

} // namespace

GifStream::~GifStream()
{
    // Reached with an open handle only when the stream was not finished. Closing still writes
    // through writeToOutput, so the OutputFile must outlive the stream.
    if (gif != nullptr) {
        EGifCloseFile(gif, nullptr);
    }
}

void startGifStream(GifStream& stream, OutputFile& file, uint32_t width, uint32_t height)
{
    stream.file = &file;
    stream.width = width;
    stream.height = height;
    // The zeros are never compared with a picture, as the first frame is written whole and
    // replaces them. Widening to size_t first keeps the product from wrapping at 32 bits.
    stream.shown.assign(size_t{width} * height, 0);
    stream.line.resize(width);
}

bool addGifFrame(GifStream& stream, const uint8_t* pixels, const PaletteRgb& palette, uint16_t delay,
                 std::string& error)
{
    const bool first = stream.gif == nullptr;
    if (first && !openGif(stream, palette)) {
        return fail(stream, error);
    }
    // Pixels that kept their index but not their colour must be written too.
    const bool whole = first || !samePalette(palette, stream.shownPalette);
    const PictureRectangle r =
        whole ? PictureRectangle{0, 0, stream.width, stream.height} : changedRectangle(stream, pixels);
    // At -1 the pixels are all written as they are, the unchanged ones too.
    const int transparent = whole ? -1 : unusedIndex(stream, pixels, r);

    // A null map makes the frame use the global table, so a palette that returns to the first one
    // needs no table of its own.
    ColorMapObject* local = samePalette(palette, stream.firstPalette) ? nullptr : makeColourMap(palette);
    // The timing block applies to the image that follows it, so it must be written first.
    bool ok = putTiming(stream.gif, delay, transparent) &&
              EGifPutImageDesc(stream.gif, static_cast<int>(r.left), static_cast<int>(r.top),
                               static_cast<int>(r.width), static_cast<int>(r.height), false, local) == GIF_OK;
    GifFreeMapObject(local);
    for (uint32_t y = r.top; ok && y < r.top + r.height; ++y) {
        const uint8_t* now = pixels + y * stream.width + r.left;
        uint8_t* before = stream.shown.data() + y * stream.width + r.left;
        for (uint32_t x = 0; x < r.width; ++x) {
            // With transparent 7, a row of 5 5 9 over 5 4 9 is written as 7 5 7.
            const bool keep = transparent >= 0 && now[x] == before[x];
            stream.line[x] = keep ? static_cast<uint8_t>(transparent) : now[x];
        }
        ok = EGifPutLine(stream.gif, stream.line.data(), static_cast<int>(r.width)) == GIF_OK;
        // The old row is replaced only after the comparison above has used it.
        std::memcpy(before, now, r.width);
    }
    stream.shownPalette = palette;
    return ok || fail(stream, error);
}

bool finishGifStream(GifStream& stream, std::string& error)
{
    if (stream.gif == nullptr) {
        error = "the animation has no frame";
        return false;
    }
    GifFileType* gif = stream.gif;
    // EGifCloseFile frees the handle, so the stream lets go of it first; otherwise the destructor
    // would close it again.
    stream.gif = nullptr;
    if (EGifCloseFile(gif, &stream.gifError) != GIF_OK) {
        return fail(stream, error);
    }
    return true;
}
