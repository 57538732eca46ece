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
    if (SDL_GetWindowSurface(p.window) != nullptr) {
        return true;
    }
    return openX11ImagePath(p);
}

void closePresenter(WindowPresenter& p)
{
    closeGpuPath(p);
    closeSurfacePath(p);
    closeX11ImagePath(p);
}

void presentPicture(WindowPresenter& p, const VgaPicture& picture, bool redrawAll)
{
    if (p.renderer != nullptr) {
        presentWithGpu(p, picture);
        return;
    }
    if (p.x11Image != nullptr) {
        presentWithX11Image(p, picture, redrawAll);
        return;
    }
    presentWithSurface(p, picture, redrawAll);
}
