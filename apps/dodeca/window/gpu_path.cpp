// This path presents through an SDL hardware renderer: the 320x200 picture
// goes into a texture, is scaled nearest-neighbour into a texture of the
// whole-number scale, then drawn once, smoothly, into the letterboxed 4:3
// area.

#include <cstring>

#include "dodeca/window/view_layout.h"
#include "dodeca/window/window_presenter.h"
#include "host/dac_colour.h"

namespace {

constexpr unsigned glRenderer = 0x1F01;

// An OpenGL renderer can be a software rasterizer (as under Xvfb): it spends
// a core's worth scaling every frame, far more than the CPU path does.
bool rendersInSoftware(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    // A failed query counts as software, so openGpuPath turns the renderer down.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_ACCELERATED) == 0) {
        return true;
    }
    // Six characters are compared, so "opengles2" goes on to the name test too; other renderers
    // pass on the accelerated flag alone.
    if (std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned);
    // Looked up through SDL at run time, so nothing here links to OpenGL. The string describes the
    // current context, which creating the renderer has just set up.
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(glRenderer) : nullptr;
    if (name == nullptr) {
        return true;
    }
    const char* text = reinterpret_cast<const char*>(name);
    // These are searched for anywhere in the text, since a driver may add details around its name.
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
        if (std::strstr(text, software) != nullptr) {
            return true;
        }
    }
    return false;
}

// Keeps the scaled texture while its size holds; scales of 4 and 5, say, give 1280x1000. A null
// scaledTexture afterwards tells presentWithGpu to draw in one step, and lets the next frame try
// again.
void makeScaledTexture(WindowPresenter& p, const ViewLayout& layout)
{
    const int32_t width = int32_t{layout.scaleX} * pictureWidth;
    const int32_t height = int32_t{layout.scaleY} * pictureHeight;
    if (p.scaledTexture != nullptr && width == p.scaledWidth && height == p.scaledHeight) {
        return;
    }
    if (p.scaledTexture != nullptr) {
        SDL_DestroyTexture(p.scaledTexture);
        p.scaledTexture = nullptr;
    }
    p.scaledWidth = width;
    p.scaledHeight = height;
    if (!needsSmoothStep(layout) || !SDL_RenderTargetSupported(p.renderer)) {
        return;
    }
    // Without it the picture is drawn nearest-neighbour straight to its area.
    p.scaledTexture =
        SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (p.scaledTexture != nullptr) {
        SDL_SetTextureScaleMode(p.scaledTexture, SDL_ScaleModeLinear);
    }
}

} // namespace

bool openGpuPath(WindowPresenter& p)
{
    // SDL reads this hint while creating the renderer, so it has to be set first.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED);
    if (p.renderer == nullptr) {
        return false;
    }
    if (rendersInSoftware(p.renderer)) {
        closeGpuPath(p);
        return false;
    }
    p.pictureTexture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         pictureWidth, pictureHeight);
    if (p.pictureTexture == nullptr) {
        closeGpuPath(p);
        return false;
    }
    SDL_SetTextureScaleMode(p.pictureTexture, SDL_ScaleModeNearest);
    return true;
}

// Also undoes a half-finished openGpuPath, and may be called twice, as the pointers end up null.
// The textures go first: destroying the renderer frees those it still owns, and their pointers
// would then dangle.
void closeGpuPath(WindowPresenter& p)
{
    if (p.scaledTexture != nullptr) {
        SDL_DestroyTexture(p.scaledTexture);
    }
    if (p.pictureTexture != nullptr) {
        SDL_DestroyTexture(p.pictureTexture);
    }
    if (p.renderer != nullptr) {
        SDL_DestroyRenderer(p.renderer);
    }
    p.scaledTexture = nullptr;
    p.pictureTexture = nullptr;
    p.renderer = nullptr;
}

void presentWithGpu(WindowPresenter& p, const VgaPicture& picture)
{
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        // The texture format keeps alpha in the top byte, so each entry is made opaque.
        palette[i] = 0xFF000000u | dacEntryColour(picture.dac[i]);
    }
    for (uint32_t i = 0; i < picturePixels; ++i) {
        p.argb[i] = palette[picture.pixels[i]];
    }
    // The pitch is in bytes: 320 pixels of 4 bytes make 1280.
    SDL_UpdateTexture(p.pictureTexture, nullptr, p.argb, pictureWidth * 4);

    int width = 0;
    int height = 0;
    // Asked for on each frame, so a resized window gets a new layout without any notice.
    SDL_GetRendererOutputSize(p.renderer, &width, &height);
    const ViewLayout layout = layOutView(width, height);
    makeScaledTexture(p, layout);
    SDL_Texture* shown = p.pictureTexture;
    if (p.scaledTexture != nullptr) {
        SDL_SetRenderTarget(p.renderer, p.scaledTexture);
        SDL_RenderCopy(p.renderer, p.pictureTexture, nullptr, nullptr);
        // The window must be the target again before the clear below, which would otherwise wipe
        // the scaled picture.
        SDL_SetRenderTarget(p.renderer, nullptr);
        shown = p.scaledTexture;
    }
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    // The whole output is cleared because its contents are not kept after a present; this also
    // blackens the bars.
    SDL_RenderClear(p.renderer);
    const SDL_Rect area{layout.x, layout.y, layout.width, layout.height};
    SDL_RenderCopy(p.renderer, shown, nullptr, &area);
    SDL_RenderPresent(p.renderer);
}
