#pragma once

#include <SDL.h>

#include "dodeca/window/sharp_scaler.h"
#include "host/emulated_vga.h"

// The X image path's own state (x11_image_path.cpp).
struct X11Image;

// A WindowPresenter takes pictures to the window: through the GPU when SDL
// has a hardware renderer, else drawn by the CPU into the window's own
// surface, or, where SDL has no surface for the window's visual, into an X
// image of the window's format.
struct WindowPresenter {
    SDL_Window* window;
    // The GPU path uses these.
    SDL_Renderer* renderer;
    SDL_Texture* pictureTexture;
    SDL_Texture* scaledTexture; // the whole-number scale, then one smooth step
    int32_t scaledWidth;
    int32_t scaledHeight;
    uint32_t argb[picturePixels];
    // The two CPU paths use these.
    SharpScaler scaler;
    bool surfaceStale; // the window's size changed
    // The surface path's, when the window's surface is not 32-bit.
    SDL_Surface* shadow;
    // The X image path's.
    X11Image* x11Image;
};

// Choose the path for `presenter.window`: the GPU path only when
// `tryGpu`, else straight away a CPU path, which then never creates an
// OpenGL context. The result is false when none works.
bool openPresenter(WindowPresenter& presenter, bool tryGpu);
void closePresenter(WindowPresenter& presenter);

// Show `picture`; `redrawAll` after the window was resized or uncovered.
void presentPicture(WindowPresenter& presenter, const VgaPicture& picture, bool redrawAll);

// Open the GPU path; the result is false when SDL offers no hardware
// renderer.
bool openGpuPath(WindowPresenter& presenter);
void closeGpuPath(WindowPresenter& presenter);
void presentWithGpu(WindowPresenter& presenter, const VgaPicture& picture);

void presentWithSurface(WindowPresenter& presenter, const VgaPicture& picture, bool redrawAll);
void closeSurfacePath(WindowPresenter& presenter);

// Open the X image path; the result is false unless the window is an X
// window 30 bits deep, ten bits a channel, for which SDL 2.26 has no
// surface.
bool openX11ImagePath(WindowPresenter& presenter);
void closeX11ImagePath(WindowPresenter& presenter);
void presentWithX11Image(WindowPresenter& presenter, const VgaPicture& picture, bool redrawAll);

// An X display whose window no path can draw in.
struct UnservedDisplay {
    int32_t depth;    // 0 when the window is served, or not an X window
    const char* name; // as the display was opened; SDL's until it quits
};

// Find whether no path can draw in `presenter.window` because of its
// visual (8 bits of pseudo-colour, say), once openPresenter has failed.
UnservedDisplay findUnservedDisplay(const WindowPresenter& presenter);
