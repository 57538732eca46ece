#include "app/run_demo.h"

#include "app/animator.h"
#include "geometry/dodecahedron.h"
#include "platform/console.h"
#include "render/render_frame.h"
#include "vga/background.h"
#include "vga/page.h"
#include "vga/palette.h"
#include "vga/planar_mode.h"
#include "vga/retrace.h"

int16_t printBanner()
{
    return printText(bannerText);
}

int16_t runDemo()
{
    enterPlanarMode();
    loadPalette();
    Dodecahedron solid(modelRadius);
    Animator state = makeAnimator();

    // The key is tested at the end of a pass, so at least one pass runs, and
    // the page drawn last is never shown.
    do {
        showPage(static_cast<uint16_t>(drawPage ^ secondPage));
        waitRetrace();
        paintBackground(drawPage, backgroundBase);
        renderFrame(solid, state.angleX, state.angleY, state.angleZ, static_cast<int16_t>(state.posX),
                    static_cast<int16_t>(state.posY), static_cast<int16_t>(state.ramp));
        advanceAnimator(state);
        drawPage = static_cast<uint16_t>(drawPage ^ secondPage);
    } while (!isKeyWaiting());

    enterTextMode();
    return printBanner();
}
