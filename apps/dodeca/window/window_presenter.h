#pragma once

#include <SDL.h>

#include "dodeca/window/sharp_scaler.h"
#include "host/emulated_vga.h"

// A WindowPresenter takes pictures to the window: through the GPU when SDL
// has a hardware renderer, else drawn by the CPU into the window's own
// surface.
struct WindowPresenter {
    SDL_Window* window;
    // The GPU path uses these.
    SDL_Renderer* renderer;
    SDL_Texture* pictureTexture;
    SDL_Texture* scaledTexture; // the whole-number scale, then one smooth step
    int32_t scaledWidth;
    int32_t scaledHeight;
    uint32_t argb[picturePixels];
    // The CPU path uses these.
    SDL_Surface* shadow; // when the window's surface is not 32-bit
    SharpScaler scaler;
    bool surfaceStale;
};

// Choose the path for `presenter.window`: the GPU path only when
// `tryGpu`, else straight away the CPU path, which then never creates an
// OpenGL context. The result is false when neither works.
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
