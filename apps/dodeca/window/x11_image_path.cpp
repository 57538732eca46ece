// This path presents by the CPU straight into the window through Xlib,
// where SDL's window surface knows no format for the window's visual: SDL
// 2.26 has none for a display 30 bits deep, ten bits a channel, as 10-bit
// desktops are. The picture is scaled as on the surface path, but in 10-bit
// channels widened from the DAC's 6 bits, into an image of the window's own
// format, and only what changed is sent: through memory shared with the X
// server (MIT-SHM) where the server takes it, being on this machine, else in
// the requests themselves.

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>

#include "dodeca/window/ten_bit_colour.h"
#include "dodeca/window/window_presenter.h"

struct X11Image {
    Display* display;
    Window window;
    Visual* visual;
    int32_t depth;
    uint8_t shifts[3]; // where red, green and blue lie in a pixel
    GC gc;
    XImage* image;
    bool shared;
    XShmSegmentInfo segment;
    std::vector<uint32_t> pixels; // the image's, when it is not shared
};

namespace {

// The pixels are written as this machine's 32-bit words.
constexpr int hostByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;

bool readX11Window(SDL_Window* window, Display*& display, Window& x11Window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    display = info.info.x11.display;
    x11Window = info.info.x11.window;
    return true;
}

// Where a channel's mask of ten bits in a row starts: bit 0, 10 or 20; -1
// for any other mask.
int32_t findTenBitShift(unsigned long mask)
{
    for (const int32_t shift : {0, 10, 20}) {
        if (mask == 0x3FFul << shift) {
            return shift;
        }
    }
    return -1;
}

bool hasFourBytePixels(Display* display, int32_t depth)
{
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool fourBytes = false;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) {
            fourBytes = formats[i].bits_per_pixel == 32;
        }
    }
    if (formats != nullptr) {
        XFree(formats);
    }
    return fourBytes;
}

// The visuals this path draws in: 30 bits deep in a pixel of 32, each
// channel 10 bits at bit 0, 10 or 20. A DirectColor visual counts as one of
// TrueColor: SDL gives such a window a colour map that is a straight ramp,
// each channel's value its own intensity.
bool readTenBitVisual(Display* display, const XWindowAttributes& attributes, uint8_t shifts[3])
{
    const Visual& visual = *attributes.visual;
    if (attributes.depth != 30 || (visual.c_class != TrueColor && visual.c_class != DirectColor)) {
        return false;
    }
    const int32_t red = findTenBitShift(visual.red_mask);
    const int32_t green = findTenBitShift(visual.green_mask);
    const int32_t blue = findTenBitShift(visual.blue_mask);
    if (red < 0 || green < 0 || blue < 0 || red == green || green == blue || blue == red) {
        return false;
    }
    shifts[0] = static_cast<uint8_t>(red);
    shifts[1] = static_cast<uint8_t>(green);
    shifts[2] = static_cast<uint8_t>(blue);
    return hasFourBytePixels(display, attributes.depth);
}

bool attachFailed;

int noteAttachFailure(Display*, XErrorEvent*)
{
    attachFailed = true;
    return 0;
}

// An X server on another machine refuses the segment, which only shows as
// an error to the attach once the server has answered.
bool makeSharedImage(X11Image& x, int32_t width, int32_t height)
{
    if (XShmQueryExtension(x.display) != True) {
        return false;
    }
    x.image = XShmCreateImage(x.display, x.visual, static_cast<unsigned>(x.depth), ZPixmap, nullptr,
                              &x.segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (x.image == nullptr) {
        return false;
    }
    const size_t bytes = static_cast<size_t>(x.image->bytes_per_line) * static_cast<size_t>(height);
    x.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    x.segment.shmaddr = x.segment.shmid >= 0 ? static_cast<char*>(shmat(x.segment.shmid, nullptr, 0))
                                             : reinterpret_cast<char*>(-1);
    bool attached = false;
    if (x.segment.shmaddr != reinterpret_cast<char*>(-1)) {
        x.segment.readOnly = False;
        // Errors of earlier requests are not the attach's.
        XSync(x.display, False);
        attachFailed = false;
        const auto previous = XSetErrorHandler(noteAttachFailure);
        XShmAttach(x.display, &x.segment);
        XSync(x.display, False);
        XSetErrorHandler(previous);
        attached = !attachFailed;
        if (!attached) {
            shmdt(x.segment.shmaddr);
        }
    }
    // Marked for removal now, the segment goes as soon as this process and
    // the server have let it go, however the run ends.
    if (x.segment.shmid >= 0) {
        shmctl(x.segment.shmid, IPC_RMID, nullptr);
    }
    if (!attached) {
        XDestroyImage(x.image);
        x.image = nullptr;
        return false;
    }
    x.image->data = x.segment.shmaddr;
    x.shared = true;
    return true;
}

bool makePlainImage(X11Image& x, int32_t width, int32_t height)
{
    x.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    x.image = XCreateImage(x.display, x.visual, static_cast<unsigned>(x.depth), ZPixmap, 0,
                           reinterpret_cast<char*>(x.pixels.data()), static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 32, width * 4);
    if (x.image == nullptr) {
        return false;
    }
    // Xlib turns the words round for a server of the other byte order.
    x.image->byte_order = hostByteOrder;
    return true;
}

void destroyImage(X11Image& x)
{
    if (x.image == nullptr) {
        return;
    }
    if (x.shared) {
        XShmDetach(x.display, &x.segment);
        XSync(x.display, False);
        shmdt(x.segment.shmaddr);
        x.shared = false;
    }
    // The pixels are the segment's or the vector's: XDestroyImage is to free
    // only the structure.
    x.image->data = nullptr;
    XDestroyImage(x.image);
    x.image = nullptr;
}

} // namespace

bool openX11ImagePath(WindowPresenter& p)
{
    Display* display = nullptr;
    Window window = 0;
    XWindowAttributes attributes;
    uint8_t shifts[3];
    if (!readX11Window(p.window, display, window) ||
        XGetWindowAttributes(display, window, &attributes) == 0 ||
        !readTenBitVisual(display, attributes, shifts)) {
        return false;
    }
    XGCValues values{};
    values.graphics_exposures = False;
    const GC gc = XCreateGC(display, window, GCGraphicsExposures, &values);
    if (gc == nullptr) {
        return false;
    }
    p.x11Image = new X11Image{};
    X11Image& x = *p.x11Image;
    x.display = display;
    x.window = window;
    x.visual = attributes.visual;
    x.depth = attributes.depth;
    for (int i = 0; i < 3; ++i) {
        x.shifts[i] = shifts[i];
    }
    x.gc = gc;
    p.surfaceStale = true;
    return true;
}

void closeX11ImagePath(WindowPresenter& p)
{
    if (p.x11Image == nullptr) {
        return;
    }
    X11Image& x = *p.x11Image;
    destroyImage(x);
    XFreeGC(x.display, x.gc);
    delete p.x11Image;
    p.x11Image = nullptr;
}

void presentWithX11Image(WindowPresenter& p, const VgaPicture& picture, bool redrawAll)
{
    X11Image& x = *p.x11Image;
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(p.window, &width, &height);
    if (width <= 0 || height <= 0) {
        return;
    }
    if (p.surfaceStale || x.image == nullptr || width != x.image->width || height != x.image->height) {
        destroyImage(x);
        if (!makeSharedImage(x, width, height) && !makePlainImage(x, width, height)) {
            return;
        }
        configureSharpScaler(p.scaler, width, height, PixelChannels::tenBits);
        p.surfaceStale = false;
        redrawAll = true;
    }
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i] = packTenBitColour(picture.dac[i], x.shifts);
    }
    const PixelRect drawn =
        drawSharpPicture(p.scaler, picture, palette, reinterpret_cast<uint32_t*>(x.image->data),
                         x.image->bytes_per_line / 4, redrawAll);
    if (drawn.width == 0 || drawn.height == 0) {
        return;
    }
    const auto columns = static_cast<unsigned>(drawn.width);
    const auto rows = static_cast<unsigned>(drawn.height);
    if (x.shared) {
        XShmPutImage(x.display, x.window, x.gc, x.image, drawn.x, drawn.y, drawn.x, drawn.y, columns, rows,
                     False);
        // The server reads the segment some time after the request: the next
        // picture may be drawn into it only once it has.
        XSync(x.display, False);
        return;
    }
    XPutImage(x.display, x.window, x.gc, x.image, drawn.x, drawn.y, drawn.x, drawn.y, columns, rows);
    XFlush(x.display);
}

UnservedDisplay findUnservedDisplay(const WindowPresenter& p)
{
    Display* display = nullptr;
    Window window = 0;
    XWindowAttributes attributes;
    uint8_t shifts[3];
    // A visual that SDL knows a format for failed for another reason.
    if (SDL_GetWindowPixelFormat(p.window) != SDL_PIXELFORMAT_UNKNOWN ||
        !readX11Window(p.window, display, window) ||
        XGetWindowAttributes(display, window, &attributes) == 0 ||
        readTenBitVisual(display, attributes, shifts)) {
        return {0, nullptr};
    }
    return {attributes.depth, DisplayString(display)};
}
