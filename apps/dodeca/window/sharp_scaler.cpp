/*
 * Draws an indexed picture, enlarged, into a 32-bit pixel buffer, and redraws just the part that
 * changed since the last drawing. configureSharpScaler has to come first, and again for each new
 * drawable size: it works out the layout and, for each shown column and row, a tap naming two
 * source pixels and a weight. drawSharpPicture compares the picture with the copy kept in the
 * scaler, turns the changed source rectangle into a shown one through the taps, and blends first
 * along rows, then between them. It returns the rectangle of the target it wrote.
 */
#include "dodeca/window/sharp_scaler.h"

#include <algorithm>
#include <cstring>

#include "picture/changed_rectangle.h"

namespace {

// Both ends are inclusive here, unlike ShownRect, whose ends are one past the last pixel.
struct SourceRect {
    int32_t firstColumn;
    int32_t lastColumn;
    int32_t firstRow;
    int32_t lastRow;
};

// The result is false when no pixel differs. The width is then 0 and `changed` ends before it
// starts, so it must not be used.
bool findChangedRect(const SharpScaler& scaler, const VgaPicture& picture, SourceRect& changed)
{
    const PictureRectangle r =
        findChangedRectangle(picture.pixels, scaler.drawnPixels, pictureWidth, pictureHeight);
    const auto left = static_cast<int32_t>(r.left);
    const auto top = static_cast<int32_t>(r.top);
    changed = {left, left + static_cast<int32_t>(r.width) - 1, top, top + static_cast<int32_t>(r.height) - 1};
    return r.width != 0;
}

// The shown pixels [first, end) whose taps reach source pixels in
// [low, high]; the taps ascend, so these are one run.
void findShownRange(const std::vector<ScaleTap>& taps, int32_t low, int32_t high, int32_t& first,
                    int32_t& end)
{
    const ScaleTap* tap = taps.data();
    const int32_t count = static_cast<int32_t>(taps.size());
    first = 0;
    // A tap is skipped only if both its source pixels lie below the range. With low = high = 5, a
    // tap on 4 and 5 is kept, as its blend changes with pixel 5, and the run ends at the first tap
    // starting on 6.
    while (first < count && tap[first].first < low && tap[first].second < low) {
        ++first;
    }
    end = first;
    while (end < count && tap[end].first <= high) {
        ++end;
    }
}

using BlendPixels = uint32_t (*)(uint32_t, uint32_t, uint32_t);

// The result points into one of two cached rows and holds colours only in [firstColumn,
// endColumn), so every call within one drawing must pass the same span and palette.
template <BlendPixels blend>
const uint32_t* widenRow(SharpScaler& scaler, const VgaPicture& picture, const uint32_t palette[256],
                         int32_t row, int32_t firstColumn, int32_t endColumn)
{
    for (int slot = 0; slot < 2; ++slot) {
        if (scaler.widenedRow[slot] == row) {
            return scaler.widenedRows[slot].data();
        }
    }
    // Rows are asked for in ascending order: the older slot goes.
    const int slot = scaler.widenedRow[0] < scaler.widenedRow[1] ? 0 : 1;
    // Both slots start at -1, so row 0 goes to slot 1, row 1 to slot 0, and row 2 then replaces
    // row 0. The higher row stays, which keeps `a` in drawRows valid while `b` is made.
    uint32_t* out = scaler.widenedRows[slot].data();
    const uint8_t* source = picture.pixels + row * pictureWidth;
    for (int32_t i = firstColumn; i < endColumn; ++i) {
        const ScaleTap& tap = scaler.columns[static_cast<size_t>(i)];
        const uint32_t a = palette[source[tap.first]];
        // Palette colours are blended, not indices, as neighbouring indices need not be similar
        // colours.
        out[i] = tap.weight == 0 ? a : blend(a, palette[source[tap.second]], tap.weight);
    }
    scaler.widenedRow[slot] = row;
    return out;
}

// The shown pixels [firstX, endX) of the rows [firstY, endY), from the
// corner of the picture's area.
struct ShownRect {
    int32_t firstX;
    int32_t endX;
    int32_t firstY;
    int32_t endY;
};

// The blend is chosen once a drawing, not once a pixel.
template <BlendPixels blend>
void drawRows(SharpScaler& scaler, const VgaPicture& picture, const uint32_t palette[256], uint32_t* target,
              int32_t pitch, const ShownRect& shown)
{
    const ViewLayout& layout = scaler.layout;
    for (int32_t y = shown.firstY; y < shown.endY; ++y) {
        const ScaleTap& tap = scaler.rows[static_cast<size_t>(y)];
        const uint32_t* a = widenRow<blend>(scaler, picture, palette, tap.first, shown.firstX, shown.endX);
        // The pitch counts pixels, not bytes. The product is taken in 64 bits so that a large
        // target cannot overflow it.
        uint32_t* out = target + static_cast<int64_t>(layout.y + y) * pitch + layout.x;
        // With weight 0 the second source row has no part in the result, so it is not widened at
        // all.
        if (tap.weight == 0) {
            std::memcpy(out + shown.firstX, a + shown.firstX,
                        static_cast<size_t>(shown.endX - shown.firstX) * sizeof *out);
            continue;
        }
        const uint32_t* b = widenRow<blend>(scaler, picture, palette, tap.second, shown.firstX, shown.endX);
        for (int32_t x = shown.firstX; x < shown.endX; ++x) {
            out[x] = blend(a[x], b[x], tap.weight);
        }
    }
}

// Blackens what surrounds the picture and leaves the picture's own area alone, so it can run after
// the rows are drawn.
void clearBars(const ViewLayout& layout, uint32_t* target, int32_t pitch, int32_t drawableWidth,
               int32_t drawableHeight)
{
    for (int32_t y = 0; y < drawableHeight; ++y) {
        uint32_t* line = target + static_cast<int64_t>(y) * pitch;
        if (y < layout.y || y >= layout.y + layout.height) {
            std::fill(line, line + drawableWidth, 0u);
            continue;
        }
        std::fill(line, line + layout.x, 0u);
        std::fill(line + layout.x + layout.width, line + drawableWidth, 0u);
    }
}

} // namespace

void configureSharpScaler(SharpScaler& scaler, int32_t drawableWidth, int32_t drawableHeight,
                          PixelChannels channels)
{
    scaler.channels = channels;
    scaler.layout = layOutView(drawableWidth, drawableHeight);
    const ViewLayout& layout = scaler.layout;
    scaler.columns.resize(static_cast<size_t>(layout.width));
    scaler.rows.resize(static_cast<size_t>(layout.height));
    computeScaleTaps(pictureWidth, layout.scaleX, layout.width, scaler.columns.data());
    computeScaleTaps(pictureHeight, layout.scaleY, layout.height, scaler.rows.data());
    for (auto& row : scaler.widenedRows) {
        row.assign(static_cast<size_t>(layout.width), 0u);
    }
    scaler.drawableWidth = drawableWidth;
    scaler.drawableHeight = drawableHeight;
    // The kept copy says nothing about a target of the new layout, so the next drawing is a whole
    // one.
    scaler.hasDrawn = false;
}

// Unless all is redrawn, `target` must still hold the previous drawing, as pixels outside the
// changed rectangle are not written.
PixelRect drawSharpPicture(SharpScaler& scaler, const VgaPicture& picture, const uint32_t palette[256],
                           uint32_t* target, int32_t pitch, bool redrawAll)
{
    const ViewLayout& layout = scaler.layout;
    // A changed DAC alters the look of pixels whose indices stayed the same, which comparing
    // indices would miss. `palette` itself is not compared.
    if (!scaler.hasDrawn || std::memcmp(picture.dac, scaler.drawnDac, sizeof picture.dac) != 0) {
        redrawAll = true;
    }
    SourceRect changed{0, pictureWidth - 1, 0, pictureHeight - 1};
    if (!redrawAll && !findChangedRect(scaler, picture, changed)) {
        return {0, 0, 0, 0};
    }
    int32_t firstX;
    int32_t endX;
    int32_t firstY;
    int32_t endY;
    findShownRange(scaler.columns, changed.firstColumn, changed.lastColumn, firstX, endX);
    findShownRange(scaler.rows, changed.firstRow, changed.lastRow, firstY, endY);

    // Widened rows hold colours of the last picture: start afresh.
    scaler.widenedRow[0] = scaler.widenedRow[1] = -1;
    const ShownRect shown{firstX, endX, firstY, endY};
    if (scaler.channels == PixelChannels::tenBits) {
        drawRows<blendTenBitPixels>(scaler, picture, palette, target, pitch, shown);
    } else {
        drawRows<blendPixels>(scaler, picture, palette, target, pitch, shown);
    }
    std::memcpy(scaler.drawnPixels, picture.pixels, sizeof scaler.drawnPixels);
    std::memcpy(scaler.drawnDac, picture.dac, sizeof scaler.drawnDac);
    scaler.hasDrawn = true;
    if (redrawAll) {
        clearBars(layout, target, pitch, scaler.drawableWidth, scaler.drawableHeight);
        return {0, 0, scaler.drawableWidth, scaler.drawableHeight};
    }
    // The shown range counts from the picture's corner, the result from the target's: with
    // layout.x 10, firstX 4 and endX 9, it starts at column 14 and is 5 wide.
    return {layout.x + firstX, layout.y + firstY, endX - firstX, endY - firstY};
}
