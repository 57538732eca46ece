// This path presents by the CPU into the window's surface, which SDL hands
// to the display without a renderer (shared memory under X11): it is the
// cheapest path when there is no GPU, since only what changed is scaled and
// sent.

#include "dodeca/window/window_presenter.h"

#include "host/dac_colour.h"

namespace {

// The scaler's blend works on four bytes a pixel, one a channel.
bool isPlainThirtyTwoBit(const SDL_PixelFormat& format)
{
    if (format.BytesPerPixel != 4) {
        return false;
    }
    for (const uint32_t mask : {format.Rmask, format.Gmask, format.Bmask}) {
        if (mask != 0xFFu && mask != 0xFF00u && mask != 0xFF0000u && mask != 0xFF000000u) {
            return false;
        }
    }
    return true;
}

} // namespace

void closeSurfacePath(WindowPresenter& p)
{
    if (p.shadow != nullptr) {
        SDL_FreeSurface(p.shadow);
        p.shadow = nullptr;
    }
}

void presentWithSurface(WindowPresenter& p, const VgaPicture& picture, bool redrawAll)
{
    SDL_Surface* surface = SDL_GetWindowSurface(p.window);
    if (surface == nullptr) {
        return;
    }
    if (p.surfaceStale || surface->w != p.scaler.drawableWidth || surface->h != p.scaler.drawableHeight) {
        configureSharpScaler(p.scaler, surface->w, surface->h, PixelChannels::eightBits);
        closeSurfacePath(p);
        if (!isPlainThirtyTwoBit(*surface->format)) {
            p.shadow =
                SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
            if (p.shadow == nullptr) {
                return;
            }
        }
        p.surfaceStale = false;
        redrawAll = true;
    }
    SDL_Surface* target = p.shadow != nullptr ? p.shadow : surface;
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t rgb = dacEntryColour(picture.dac[i]);
        palette[i] = SDL_MapRGB(target->format, static_cast<uint8_t>(rgb >> 16),
                                static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return;
    }
    const PixelRect drawn = drawSharpPicture(
        p.scaler, picture, palette, static_cast<uint32_t*>(target->pixels), target->pitch / 4, redrawAll);
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    if (drawn.width == 0 || drawn.height == 0) {
        return;
    }
    SDL_Rect rect{drawn.x, drawn.y, drawn.width, drawn.height};
    if (p.shadow != nullptr) {
        SDL_Rect destination = rect;
        SDL_BlitSurface(p.shadow, &rect, surface, &destination);
    }
    SDL_UpdateWindowSurfaceRects(p.window, &rect, 1);
}
