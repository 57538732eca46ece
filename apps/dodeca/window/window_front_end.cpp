#include "dodeca/window/window_front_end.h"

#include <SDL.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dodeca/window/lost_display.h"
#include "dodeca/window/view_layout.h"
#include "dodeca/window/window_presenter.h"
#include "host/console.h"
#include "host/emulated_vga.h"

namespace {

struct WindowFrontEnd {
    WindowPresenter presenter;
    const VgaPicture* lastPicture;
    bool redrawWanted;
    bool closeRequested;
};

// There is one front end a process, like the adapter it shows.
WindowFrontEnd frontEnd;

// This says why no window could be had, as the start of dodeca's line: no
// display, with the reason when a display was named. It is kept apart from
// SDL's own error, which SDL_Quit may overwrite.
char failureReason[256];

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// It goes on one line of standard error, and SDL's text is not always
// clean.
void cleanFailure()
{
    for (char* c = failureReason; *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F) {
            *c = ' ';
        }
    }
}

void noteFailure(const char* reason)
{
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        SDL_snprintf(failureReason, sizeof failureReason, "no display");
        return;
    }
    if (reason == nullptr || reason[0] == '\0') {
        reason = "no reason given";
    }
    SDL_snprintf(failureReason, sizeof failureReason, "no display (%s)", reason);
    cleanFailure();
}

// There is a display, but of a depth that no path draws in: that is what
// to say, not that there is none.
void noteUnservedDisplay(const UnservedDisplay& display)
{
    SDL_snprintf(failureReason, sizeof failureReason,
                 "the display %s is %d bits deep, which is not supported",
                 display.name != nullptr ? display.name : "", static_cast<int>(display.depth));
    cleanFailure();
}

void showPicture(const VgaPicture& picture, void* context)
{
    WindowFrontEnd& f = *static_cast<WindowFrontEnd*>(context);
    if (f.presenter.window == nullptr) {
        return;
    }
    presentPicture(f.presenter, picture, f.redrawWanted);
    f.lastPicture = &picture;
    f.redrawWanted = false;
}

void handleWindowEvent(WindowFrontEnd& f, const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        f.presenter.surfaceStale = true;
        f.redrawWanted = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED: f.redrawWanted = true; break;
    case SDL_WINDOWEVENT_CLOSE: f.closeRequested = true; break;
    default: break;
    }
}

// Window events are handled here; a key press or a request to quit is left
// in the queue for the keyboard test; everything else is dropped, so that
// the queue cannot fill up over a long run.
void serviceEventQueue(WindowFrontEnd& f)
{
    SDL_PumpEvents();
    SDL_Event events[16];
    int count;
    while ((count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT)) > 0) {
        for (int i = 0; i < count; ++i) {
            handleWindowEvent(f, events[i].window);
        }
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_QUIT - 1);
    SDL_FlushEvents(SDL_QUIT + 1, SDL_KEYDOWN - 1);
    SDL_FlushEvents(SDL_KEYDOWN + 1, SDL_LASTEVENT);
    if (f.redrawWanted && f.lastPicture != nullptr) {
        showPicture(*f.lastPicture, &f);
    }
}

bool hasWaiting(SDL_EventType type)
{
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, type, type) > 0;
}

bool isWindowKeyWaiting(void* context)
{
    WindowFrontEnd& f = *static_cast<WindowFrontEnd*>(context);
    if (f.presenter.window == nullptr) {
        return false;
    }
    serviceEventQueue(f);
    return f.closeRequested || hasWaiting(SDL_KEYDOWN) || hasWaiting(SDL_QUIT);
}

// SDL's video drivers are tried in turn, and some say on standard error
// why they could not start (Wayland's without a session, for one): that is
// noise when another driver, or the terminal, serves.
bool initialiseQuietly()
{
    const int savedError = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedError >= 0 && nowhere >= 0) {
        dup2(nowhere, STDERR_FILENO);
    }
    const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (savedError >= 0 && nowhere >= 0) {
        dup2(savedError, STDERR_FILENO);
    }
    if (nowhere >= 0) {
        close(nowhere);
    }
    if (savedError >= 0) {
        close(savedError);
    }
    return started;
}

// The drivers that SDL falls back on when there is no display draw
// nowhere a person can see.
bool hasRealDisplay()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) {
        return false;
    }
    for (const char* invisible : {"offscreen", "dummy", "evdev"}) {
        if (std::strcmp(driver, invisible) == 0) {
            return false;
        }
    }
    return true;
}

// The child of probeGpuPath normally answers within a second; one that
// takes this long has a driver that hangs, and the CPU path serves instead.
constexpr int probeDeadlineMs = 20000;

// Whether the GPU path works is only known by trying it, and trying it
// starts the OpenGL driver. Mesa's keeps its threads (about 15, under Xvfb)
// and some 70 MB to the end of the process, even once the renderer is
// destroyed and SDL has quit, which the CPU path would then carry for the
// whole run. So the try is made in a child process, before this one opens
// a display at all, and only its answer comes back: one byte on a pipe,
// 'g' when the GPU path opened. The driver ends with the child.
bool probeGpuPath()
{
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(answer[0]);
        close(answer[1]);
        return false;
    }
    if (child == 0) {
        close(answer[0]);
        // What SDL or the driver would print here, the parent's own try
        // prints again when it matters.
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere >= 0) {
            dup2(nowhere, STDOUT_FILENO);
            dup2(nowhere, STDERR_FILENO);
        }
        bool works = false;
        if (SDL_Init(SDL_INIT_VIDEO) == 0 && hasRealDisplay()) {
            // The child's copy of the front end is its own to use.
            WindowPresenter& p = frontEnd.presenter;
            p = WindowPresenter{};
            p.window = SDL_CreateWindow("dodeca", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        defaultWindowWidth, defaultWindowHeight,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
            works = p.window != nullptr && openGpuPath(p);
        }
        const char byte = works ? 'g' : 'c';
        const ssize_t written = write(answer[1], &byte, 1);
        // _exit, so that nothing of the parent's runs or is flushed twice:
        // no handlers registered with atexit, no buffered output.
        _exit(written == 1 ? 0 : 1);
    }
    close(answer[1]);
    pollfd pending{answer[0], POLLIN, 0};
    int ready;
    do {
        ready = poll(&pending, 1, probeDeadlineMs);
    } while (ready < 0 && errno == EINTR);
    char byte = 0;
    const bool answered = ready > 0 && read(answer[0], &byte, 1) == 1;
    close(answer[0]);
    if (!answered) {
        kill(child, SIGKILL);
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return answered && byte == 'g';
}

// Whether SDL tries its video driver `name`: the driver is built in, and
// SDL_VIDEODRIVER, when set, lists it (the list is separated by commas).
bool triesVideoDriver(const char* name)
{
    bool builtIn = false;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        builtIn = builtIn || (driver != nullptr && std::strcmp(driver, name) == 0);
    }
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!builtIn || chosen == nullptr || chosen[0] == '\0') {
        return builtIn;
    }
    const size_t length = std::strlen(name);
    for (const char* item = chosen;;) {
        const char* end = std::strchr(item, ',');
        const size_t itemLength = end != nullptr ? static_cast<size_t>(end - item) : std::strlen(item);
        if (itemLength == length && SDL_strncasecmp(item, name, length) == 0) {
            return true;
        }
        if (end == nullptr) {
            return false;
        }
        item = end + 1;
    }
}

// SDL moves on from a driver that cannot open its display without saying
// why, and ends up in a driver that draws nowhere: what there is to tell is
// the display that was named and tried, as the variable names it.
void describeUnopenedDisplay(char* reason, size_t size)
{
    const char* x = isSet("DISPLAY") && triesVideoDriver("x11") ? std::getenv("DISPLAY") : nullptr;
    const char* wayland =
        isSet("WAYLAND_DISPLAY") && triesVideoDriver("wayland") ? std::getenv("WAYLAND_DISPLAY") : nullptr;
    if (x != nullptr && wayland != nullptr) {
        SDL_snprintf(reason, size, "X display %s and Wayland display %s could not be opened", x, wayland);
    } else if (x != nullptr) {
        SDL_snprintf(reason, size, "X display %s could not be opened", x);
    } else if (wayland != nullptr) {
        SDL_snprintf(reason, size, "Wayland display %s could not be opened", wayland);
    } else {
        const char* driver = SDL_GetCurrentVideoDriver();
        SDL_snprintf(reason, size, "SDL could open no display, only its %s driver",
                     driver != nullptr ? driver : "null");
    }
}

void endWindow(void*)
{
    stopWindowFrontEnd();
}

FrontEnd hooks{showPicture, isWindowKeyWaiting, endWindow, &frontEnd};

} // namespace

bool startWindowFrontEnd(bool fullScreen)
{
    // Ctrl-C in the terminal that started the program keeps its usual
    // meaning instead of becoming a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    failureReason[0] = '\0';
    const bool gpuWorks = probeGpuPath();
    if (!initialiseQuietly()) {
        noteFailure(SDL_GetError());
        return false;
    }
    if (!hasRealDisplay()) {
        char reason[sizeof failureReason];
        describeUnopenedDisplay(reason, sizeof reason);
        noteFailure(reason);
        SDL_Quit();
        return false;
    }
    // Only SDL's x11 driver talks to its display through Xlib. SDL 2.26 sets
    // no I/O error handler of its own; one set after its video has started
    // stays the last even for an SDL that does.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
        installLostDisplayHandler();
    }
    WindowFrontEnd& f = frontEnd;
    f = WindowFrontEnd{};
    WindowPlacement place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, defaultWindowWidth,
                          defaultWindowHeight};
    // The window opens on the first display, as SDL centres it by default.
    SDL_Rect area;
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullScreen) {
        // SDL asks the window manager for the full-screen state, which
        // nothing grants where there is none: the window is made the
        // display's size at its corner, so that it covers the screen either
        // way. The picture is letterboxed in it as in any window that size.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (SDL_GetDisplayBounds(0, &area) == 0) {
            place = WindowPlacement{area.x, area.y, area.w, area.h};
        }
    } else if (SDL_GetDisplayUsableBounds(0, &area) == 0) {
        place = placeWindow(area.x, area.y, area.w, area.h);
    }
    f.presenter.window = SDL_CreateWindow("dodeca", place.x, place.y, place.width, place.height, flags);
    // Trying a renderer can make SDL replace the window with one of another
    // kind: it is shown only once the way to present is settled.
    if (f.presenter.window == nullptr || !openPresenter(f.presenter, gpuWorks)) {
        const UnservedDisplay unserved =
            f.presenter.window != nullptr ? findUnservedDisplay(f.presenter) : UnservedDisplay{0, nullptr};
        if (unserved.depth > 0) {
            noteUnservedDisplay(unserved);
        } else {
            noteFailure(SDL_GetError());
        }
        stopWindowFrontEnd();
        return false;
    }
    SDL_ShowWindow(f.presenter.window);
    SDL_StopTextInput();
    f.redrawWanted = true;
    installFrontEnd(hooks);
    return true;
}

void stopWindowFrontEnd()
{
    WindowFrontEnd& f = frontEnd;
    if (f.presenter.window != nullptr) {
        removeFrontEnd();
        closePresenter(f.presenter);
        SDL_DestroyWindow(f.presenter.window);
        f.presenter.window = nullptr;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();
    }
}

const char* windowFailure()
{
    return failureReason;
}
