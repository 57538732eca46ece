#include "dodeca/window/window_presenter.h"

bool openPresenter(WindowPresenter& p, bool tryGpu)
{
    if (tryGpu && openGpuPath(p)) {
        return true;
    }
    // Else SDL would back the window's surface with a renderer of its own,
    // which without a GPU is the software rasterizer this path avoids.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    p.surfaceStale = true;
    return SDL_GetWindowSurface(p.window) != nullptr;
}

void closePresenter(WindowPresenter& p)
{
    closeGpuPath(p);
    closeSurfacePath(p);
}

void presentPicture(WindowPresenter& p, const VgaPicture& picture, bool redrawAll)
{
    if (p.renderer != nullptr) {
        presentWithGpu(p, picture);
        return;
    }
    presentWithSurface(p, picture, redrawAll);
}
