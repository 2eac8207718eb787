#include "WindowHost.h"

#include "KeyMappingWatch.h"
#include "Renderer.h"

#include <ui/Pasteboard.h>
#include <ui/TextInput.h>
#include <ui/Window.h>

#include <foundation/RunLoop.h>

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

// Last: the X11 headers it pulls in define macros (None, Bool, Status) that others use as names.
#include <SDL_syswm.h>

namespace Render {

namespace {

// The desktop's resizes that answer ours come within this many milliseconds of asking.
constexpr uint32_t OwnResizeAnswerTicks = 500;
// Smaller than this the screen cannot be read at all.
constexpr int MinimumWindowSide = 240;
// The longest wait of a turn on a display whose input the run loop cannot watch.
constexpr double UnwatchedInputWait = 0.002;
// The turns of the run loop's work a step takes at most before it looks at the window again: on a
// clock that does not move by itself (a test's) no frame falls due to end them.
constexpr int MaxTurnsBetweenFrames = 256;
// Frames a second where the display does not tell its own.
constexpr int DefaultRefreshRate = 60;
// The longest the display's connection goes unread by a step while nothing spoke with the display:
// the watch of the connection tells of what comes over it, and this catches anything else SDL takes
// from its reading (a signal's quit).
constexpr uint64_t DisplayReadTicks = 8;

char shortcutLetter(int32_t key, int scancode)
{
    if (key >= 'a' && key <= 'z')
        return char(key);
    // A layout of another script (Cyrillic, Greek) names the key by its own letter: the shortcut is
    // the Latin letter at its place, as desktop applications take it.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return char('a' + (scancode - SDL_SCANCODE_A));
    return 0;
}

// The scale an X desktop names for the window's display: GDK_SCALE, or the resources the X server
// keeps (xrdb), which SDL does not read for us.
std::optional<double> scaleNamedBy(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return std::nullopt;
    std::string resources;
    // SDL has loaded Xlib already; the executable names no X library of its own.
    if (void* xlib = SDL_LoadObject("libX11.so.6")) {
        using ResourceManagerString = char* (*)(Display*);
        if (auto get = reinterpret_cast<ResourceManagerString>(SDL_LoadFunction(xlib, "XResourceManagerString"))) {
            if (char const* text = get(info.info.x11.display))
                resources = text;
        }
        SDL_UnloadObject(xlib);
    }
    return desktopScale(std::getenv("GDK_SCALE"), resources);
}

// SDL's video started: what a window needs first, made by open() or ahead of it on a thread of its
// own.
struct Video {
    bool started { false };
    std::string error;
};

Video startVideo()
{
    Video video;
    // Choose the driver ourselves: without a display SDL would probe others and complain.
    if (!std::getenv("SDL_VIDEODRIVER")) {
        if (std::getenv("DISPLAY"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        else if (std::getenv("WAYLAND_DISPLAY"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        else {
            video.error = "no display (DISPLAY is not set)";
            return video;
        }
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        video.error = SDL_GetError();
        return video;
    }
    video.started = true;
    char const* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return video;
    // On X11 the window's pixels go straight to the server. SDL would otherwise keep them in an
    // OpenGL texture, whose buffer keeps its old size for the first frame after a resize: that frame
    // came out shifted by the height the window lost, while the mouse was mapped onto the real one.
    // (Wayland has no other way than the texture.)
    if (!std::getenv("SDL_FRAMEBUFFER_ACCELERATION"))
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return video;
}

// The video started ahead of open(); only the main thread touches this pointer.
struct Preparation {
    std::thread worker;
    Video video;
};
Preparation* s_preparation = nullptr;

Video takeVideo()
{
    if (!s_preparation)
        return startVideo();
    s_preparation->worker.join();
    Video video = std::move(s_preparation->video);
    delete s_preparation;
    s_preparation = nullptr;
    return video;
}

}

UI::Size fitWindowSize(UI::Size screen, UI::Size room, double preferredScale)
{
    if (screen.width <= 0 || screen.height <= 0)
        return {};
    double scale = preferredScale > 0 ? preferredScale : 1;
    if (room.width > 0 && room.height > 0)
        scale = std::min({ scale, room.width / screen.width, room.height / screen.height });
    return { std::floor(screen.width * scale), std::floor(screen.height * scale) };
}

UI::Rect drawingRect(UI::Size screen, UI::Size window)
{
    if (screen.width <= 0 || screen.height <= 0 || window.width <= 0 || window.height <= 0)
        return {};
    double scale = std::min(window.width / screen.width, window.height / screen.height);
    double w = std::floor(screen.width * scale), h = std::floor(screen.height * scale);
    return { std::floor((window.width - w) / 2), std::floor((window.height - h) / 2), w, h };
}

std::optional<double> desktopScale(char const* gdkScale, std::string_view xResources)
{
    // Anything beyond this is no scale a desktop means.
    constexpr double Largest = 8;
    // Read the same whatever the locale's decimal separator.
    auto number = [](std::string_view text) -> std::optional<double> {
        size_t first = text.find_first_not_of(" \t");
        size_t last = text.find_last_not_of(" \t\r");
        if (first == std::string_view::npos)
            return std::nullopt;
        text = text.substr(first, last - first + 1);
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc {} || end != text.data() + text.size() || !std::isfinite(value) || value <= 0)
            return std::nullopt;
        return value;
    };
    if (gdkScale && *gdkScale) {
        if (auto scale = number(gdkScale); scale && *scale <= Largest)
            return scale;
    }
    // The resources are lines of "name:\tvalue", as xrdb writes them.
    constexpr std::string_view Name = "Xft.dpi";
    while (!xResources.empty()) {
        size_t end = xResources.find('\n');
        std::string_view line = xResources.substr(0, end);
        xResources = end == std::string_view::npos ? std::string_view {} : xResources.substr(end + 1);
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || line.substr(start, Name.size()) != Name)
            continue;
        line = line.substr(start + Name.size());
        size_t colon = line.find_first_not_of(" \t");
        if (colon == std::string_view::npos || line[colon] != ':')
            continue;
        if (auto dpi = number(line.substr(colon + 1)); dpi && *dpi / 96 <= Largest)
            return *dpi / 96;
        return std::nullopt;
    }
    return std::nullopt;
}

double openingScale(std::optional<double> desktop, UI::Size screen, UI::Size room)
{
    if (desktop)
        return std::max(1.0, *desktop);
    if (screen.width <= 0 || screen.height <= 0 || room.width <= 0 || room.height <= 0)
        return 1;
    return std::max(1.0, std::floor(std::min(room.width / screen.width, room.height / screen.height)));
}

WindowHost::WindowHost(UI::Application& app)
    : m_app(app)
{
}

WindowHost::~WindowHost()
{
    if (m_inputWatch)
        Foundation::RunLoop::main().unwatchFd(m_inputWatch);
    m_keyMappings.reset();
    if (m_window) {
        UI::Pasteboard::generalPasteboard().setDesktop({});
        UI::Pasteboard::primarySelection().setDesktop({});
        SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

void WindowHost::prepareInBackground()
{
    if (s_preparation)
        return;
    s_preparation = new Preparation;
    // SDL's libraries are loaded here, before the thread starts: a process of one thread maps and
    // links them in about half the time it takes beside the other threads of the start.
    SDL_version linked;
    SDL_GetVersion(&linked);
    s_preparation->worker = std::thread([preparation = s_preparation] { preparation->video = startVideo(); });
}

bool WindowHost::open(std::string const& title)
{
    if (m_window)
        return true;
    Video video = takeVideo();
    if (!video.started) {
        m_error = video.error;
        return false;
    }
    m_screen = m_app.screenSize();
    // Made hidden at the size the work area holds; it is fitted again once the desktop has framed it.
    SDL_Rect area {};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0)
        area = {};
    UI::Size first = fitWindowSize(m_screen, { double(area.w), double(area.h) });
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(MinimumWindowSide, int(first.width)),
        std::max(MinimumWindowSide, int(first.height)), SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        m_error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The frames go straight into the window's own surface: a renderer would copy each into a
    // texture of its own first, and make the texture, a frame's size, for the first frame.
    if (!SDL_GetWindowSurface(window)) {
        m_error = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    m_window = window;
    SDL_SetWindowMinimumSize(window, MinimumWindowSide, MinimumWindowSide);
    SDL_DisplayMode mode {};
    int refresh = SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : DefaultRefreshRate;
    m_frameInterval = 1.0 / std::clamp(refresh, 24, 500);
    // Where the desktop scales windows itself (Wayland's output scale) their pixels outnumber their
    // points and the drawing follows the pixels; elsewhere the window is made as large as the
    // desktop's scale asks.
    updateDrawing();
    if (m_pixelScale < 1.01) {
        auto [room, known, borders] = workArea();
        m_openingScale = Render::openingScale(scaleNamedBy(window), m_screen, known ? room.size : UI::Size {});
        m_preferredScale = m_openingScale;
    }
    // What the application copies goes to the desktop's clipboard while the window is open, and
    // what it selects to the desktop's primary selection; pastes read them back.
    UI::Pasteboard::generalPasteboard().setDesktop({
        [](std::string const& text) { SDL_SetClipboardText(text.c_str()); },
        [] {
            char* text = SDL_GetClipboardText();
            std::string copy = text ? text : "";
            SDL_free(text);
            return copy;
        },
    });
    UI::Pasteboard::primarySelection().setDesktop({
        [](std::string const& text) { SDL_SetPrimarySelectionText(text.c_str()); },
        [] {
            char* text = SDL_GetPrimarySelectionText();
            std::string copy = text ? text : "";
            SDL_free(text);
            return copy;
        },
    });
    // A desktop has its keyboard: typing comes as text from the desktop's input, and no keyboard
    // is drawn over the window.
    m_app.setPhysicalKeyboard(true);
    SDL_StartTextInput();
    fitToScreen(true);
    SDL_ShowWindow(window);
    // Shown, the window has the frame the desktop puts around it, which the work area must hold too.
    fitToScreen(true);
    redraw();
    // The X server's own key events come too, each just before what SDL made of it. The watch
    // connects on its own, after the first frame: no key is read before the window's loop turns.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
        m_keyMappings = std::make_unique<KeyMappingWatch>(DisplayString(info.info.x11.display));
        if (m_keyMappings->isRunning())
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    watchInput();
    return true;
}

void WindowHost::watchInput()
{
    // The run loop's wait ends when the display's connection has something to read (a key, a click,
    // the desktop's answer); what it reads is SDL's to take at the next turn.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(m_window), &info))
        return;
    int fd = -1;
    if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
        fd = ConnectionNumber(info.info.x11.display);
    } else if (info.subsystem == SDL_SYSWM_WAYLAND && info.info.wl.display) {
        // SDL has loaded the Wayland client library; the executable links none of its own.
        if (void* client = SDL_LoadObject("libwayland-client.so.0")) {
            using DisplayFd = int (*)(void*);
            if (auto get = reinterpret_cast<DisplayFd>(SDL_LoadFunction(client, "wl_display_get_fd")))
                fd = get(info.info.wl.display);
            SDL_UnloadObject(client);
        }
    }
    if (fd < 0)
        return;
    // Read at once into SDL's queue, for the next turn to take: a wait of the run loop's own (a
    // script's step) would otherwise find the connection readable at every turn.
    m_inputWatch = Foundation::RunLoop::main().watchFd(fd, Foundation::RunLoop::Readable, [this](int, short) { readDisplay(); });
}

uint32_t WindowHost::windowID() const
{
    return m_window ? SDL_GetWindowID(static_cast<SDL_Window*>(m_window)) : 0;
}

WindowHost::WorkArea WindowHost::workArea()
{
    auto* window = static_cast<SDL_Window*>(m_window);
    int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    SDL_Rect area {};
    if (SDL_GetDisplayUsableBounds(display, &area) != 0 && SDL_GetDisplayBounds(display, &area) != 0)
        area = { 0, 0, 0, 0 };
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    return { { double(area.x + left), double(area.y + top), double(area.w - left - right), double(area.h - top - bottom) }, area.w > 0 && area.h > 0,
        { top, left, bottom, right } };
}

void WindowHost::fitToScreen(bool centre)
{
    auto* window = static_cast<SDL_Window*>(m_window);
    auto [room, known, borders] = workArea();
    m_frameBorders = borders;
    UI::Size size = fitWindowSize(m_screen, known ? room.size : UI::Size {}, m_preferredScale);
    int w = std::max(MinimumWindowSide, int(size.width)), h = std::max(MinimumWindowSide, int(size.height));
    int oldW = 0, oldH = 0, x = 0, y = 0;
    SDL_GetWindowSize(window, &oldW, &oldH);
    SDL_GetWindowPosition(window, &x, &y);
    if (w != oldW || h != oldH) {
        m_ownResizeTicks = SDL_GetTicks();
        SDL_SetWindowSize(window, w, h);
    }
    if (known) {
        // The window's middle stays where it was, as far as the work area allows.
        int cx = centre ? int(room.x() + room.width() / 2) : x + oldW / 2;
        int cy = centre ? int(room.y() + room.height() / 2) : y + oldH / 2;
        int minX = int(room.x()), maxX = int(room.maxX()) - w;
        int minY = int(room.y()), maxY = int(room.maxY()) - h;
        int nx = std::clamp(cx - w / 2, minX, std::max(minX, maxX));
        int ny = std::clamp(cy - h / 2, minY, std::max(minY, maxY));
        if (nx != x || ny != y)
            SDL_SetWindowPosition(window, nx, ny);
    }
    updateDrawing();
}

void WindowHost::keepInsideWorkArea()
{
    auto [room, known, borders] = workArea();
    if (!known)
        return;
    int w = int(m_windowSize.width), h = int(m_windowSize.height);
    if (w > room.width() || h > room.height()) {
        fitToScreen(false);
        return;
    }
    auto* window = static_cast<SDL_Window*>(m_window);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    int nx = std::clamp(x, int(room.x()), int(room.maxX()) - w);
    int ny = std::clamp(y, int(room.y()), int(room.maxY()) - h);
    if (nx != x || ny != y)
        SDL_SetWindowPosition(window, nx, ny);
}

void WindowHost::updateDrawing()
{
    auto* window = static_cast<SDL_Window*>(m_window);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    int pixelW = surface && surface->w > 0 ? surface->w : w;
    m_windowSize = { double(w), double(h) };
    m_pixelScale = w > 0 ? double(pixelW) / w : 1;
    m_drawing = Render::drawingRect(m_screen, m_windowSize);
}

UI::Point WindowHost::screenPoint(UI::Point point) const
{
    double scale = m_screen.width > 0 && m_drawing.width() > 0 ? m_drawing.width() / m_screen.width : 1;
    return { (point.x - m_drawing.x()) / scale, (point.y - m_drawing.y()) / scale };
}

void WindowHost::redraw()
{
    if (!m_window)
        return;
    double started = Foundation::RunLoop::main().now();
    UI::Size size = m_app.screenSize();
    if (size != m_screen) {
        // The tablet turned (the rotation key, a script, a screen): the window takes its new shape.
        m_screen = size;
        fitToScreen(false);
    }
    double scale = m_screen.width > 0 ? m_drawing.width() / m_screen.width * m_pixelScale : 1;
    if (!(scale > 0))
        scale = 1;
    // What a layout moves is drawn in this frame; every change so far is.
    m_app.window().layoutIfNeeded();
    UI::View::takeRedisplay();
    m_frame.reset();
    m_drawnInWindow = drawIntoWindow(scale);
    if (!m_drawnInWindow)
        m_frame = renderView(m_app.window(), scale);
    m_drawnChange = UI::View::changeCount();
    present();
    frameDrawn(started);
}

namespace {

// Where the frame lies in the window's surface, in its pixels.
SDL_Rect framePlace(UI::Rect drawing, double pixelScale, UI::Size screen, double scale)
{
    return { int(std::lround(drawing.x() * pixelScale)), int(std::lround(drawing.y() * pixelScale)), int(screen.width * scale),
        int(screen.height * scale) };
}

// Whether cairo can draw straight into the window's surface: 32-bit pixels of its own layout.
bool drawable(SDL_Surface const* surface)
{
    return surface && surface->pixels && !SDL_MUSTLOCK(surface)
        && (surface->format->format == SDL_PIXELFORMAT_XRGB8888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888);
}

}

void WindowHost::drawChanges()
{
    double started = Foundation::RunLoop::main().now();
    m_app.window().layoutIfNeeded();
    auto changed = UI::View::takeRedisplay();
    if (changed.everything || !drawPartly(changed.views))
        redraw();
    frameDrawn(started);
}

bool WindowHost::drawPartly(std::vector<std::weak_ptr<UI::View>> const& views)
{
    auto* window = static_cast<SDL_Window*>(m_window);
    SDL_Surface* target = SDL_GetWindowSurface(window);
    UI::Window& root = m_app.window();
    // Only over a whole frame drawn into this very surface, at the screen's size and place.
    if (!m_drawnInWindow || !drawable(target) || target != m_surfaceFilled || m_app.screenSize() != m_screen || root.frame().origin != UI::Point {}
        || root.bounds().origin != UI::Point {})
        return false;
    auto [fx, fy, fw, fh] = m_framePlace;
    std::vector<SDL_Rect> rects;
    for (auto const& listed : views) {
        auto view = listed.lock();
        if (!view || view->window() != &root)
            continue;
        UI::Rect shown = view->drawnRect();
        // Whole pixels of the surface, inside the frame: what is drawn there is what a whole frame
        // draws there.
        int x0 = std::max(fx, int(std::floor(fx + shown.minX() * m_frameScale)));
        int y0 = std::max(fy, int(std::floor(fy + shown.minY() * m_frameScale)));
        int x1 = std::min(fx + fw, int(std::ceil(fx + shown.maxX() * m_frameScale)));
        int y1 = std::min(fy + fh, int(std::ceil(fy + shown.maxY() * m_frameScale)));
        if (x1 <= x0 || y1 <= y0)
            continue;
        // Places that meet are drawn as the one rectangle around them: a clip of one rectangle draws
        // each pixel as the whole frame does.
        SDL_Rect place { x0, y0, x1 - x0, y1 - y0 };
        for (bool merged = true; merged;) {
            merged = false;
            for (auto it = rects.begin(); it != rects.end(); ++it) {
                if (SDL_HasIntersection(&*it, &place)) {
                    SDL_UnionRect(&*it, &place, &place);
                    rects.erase(it);
                    merged = true;
                    break;
                }
            }
        }
        rects.push_back(place);
    }
    m_drawnChange = UI::View::changeCount();
    if (rects.empty())
        return true;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(target->pixels), CAIRO_FORMAT_ARGB32, target->w,
        target->h, target->pitch);
    cairo_t* cr = cairo_create(surface);
    for (auto const& rect : rects)
        cairo_rectangle(cr, rect.x, rect.y, rect.w, rect.h);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_translate(cr, fx, fy);
    cairo_scale(cr, m_frameScale, m_frameScale);
    drawView(root, cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    m_frame.reset();
    present(rects.data(), int(rects.size()));
    return true;
}

bool WindowHost::drawIntoWindow(double scale)
{
    SDL_Surface* target = SDL_GetWindowSurface(static_cast<SDL_Window*>(m_window));
    if (!drawable(target))
        return false;
    UI::View& root = m_app.window();
    root.layoutIfNeeded();
    SDL_Rect place = framePlace(m_drawing, m_pixelScale, root.frame().size, scale);
    // A new surface's pages are the kernel's to find and clear as they are first written: for a large
    // window tens of milliseconds. A second thread takes the lower half of them meanwhile.
    std::thread pages;
    if (m_surfaceFilled != target) {
        m_surfaceFilled = target;
        auto* bytes = static_cast<unsigned char*>(target->pixels);
        size_t size = size_t(target->pitch) * size_t(target->h);
        size_t page = size_t(sysconf(_SC_PAGESIZE));
        auto start = reinterpret_cast<uintptr_t>(bytes + size / 2) / page * page;
        auto end = reinterpret_cast<uintptr_t>(bytes + size) / page * page;
        if (size >= 4 << 20 && end > start) {
            try {
                pages = std::thread([start, end] { madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE); });
            } catch (std::system_error const&) {
            }
        }
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(target->pixels), CAIRO_FORMAT_ARGB32, target->w,
        target->h, target->pitch);
    cairo_t* cr = cairo_create(surface);
    // Opaque black under everything: the bands beside a screen drawn smaller than the window, and
    // what the screen leaves clear (as a frame of its own shows over black).
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_rectangle(cr, place.x, place.y, place.w, place.h);
    cairo_clip(cr);
    cairo_translate(cr, place.x, place.y);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -root.frame().x(), -root.frame().y());
    drawView(root, cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    if (pages.joinable())
        pages.join();
    m_framePlace = { place.x, place.y, place.w, place.h };
    m_frameScale = scale;
    return true;
}

std::shared_ptr<UI::Image> const& WindowHost::frame() const
{
    if (m_frame || !m_drawnInWindow || !m_window)
        return m_frame;
    // The frame drawn into the window is read back from it when someone asks for it.
    SDL_Surface* target = SDL_GetWindowSurface(static_cast<SDL_Window*>(m_window));
    auto [x, y, w, h] = m_framePlace;
    if (!drawable(target) || w <= 0 || h <= 0)
        return m_frame;
    auto image = UI::Image::create(w, h, m_frameScale);
    if (!image)
        return m_frame;
    cairo_surface_t* shown = cairo_image_surface_create_for_data(static_cast<unsigned char*>(target->pixels), CAIRO_FORMAT_RGB24, target->w,
        target->h, target->pitch);
    cairo_t* cr = cairo_create(image->surface());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, shown, -x, -y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(shown);
    cairo_surface_flush(image->surface());
    m_frame = image;
    return m_frame;
}

void WindowHost::present(void const* rectangles, int count)
{
    m_displaySpoken = true;
    if (!m_window || (!m_frame && !m_drawnInWindow))
        return;
    auto* window = static_cast<SDL_Window*>(m_window);
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target)
        return;
    int w = 0, h = 0;
    if (m_drawnInWindow) {
        w = m_framePlace[2];
        h = m_framePlace[3];
    } else {
        cairo_surface_t* surface = m_frame->surface();
        cairo_surface_flush(surface);
        w = m_frame->pixelWidth();
        h = m_frame->pixelHeight();
        SDL_Rect place { int(std::lround(m_drawing.x() * m_pixelScale)), int(std::lround(m_drawing.y() * m_pixelScale)), w, h };
        // The bands beside a screen drawn smaller than the window are black.
        Uint32 black = SDL_MapRGB(target->format, 0, 0, 0);
        SDL_Rect bands[] = { { 0, 0, target->w, place.y }, { 0, place.y + h, target->w, target->h - place.y - h }, { 0, place.y, place.x, h },
            { place.x + w, place.y, target->w - place.x - w, h } };
        for (auto const& band : bands) {
            if (band.w > 0 && band.h > 0)
                SDL_FillRect(target, &band, black);
        }
        // Premultiplied pixels read without their alpha are those pixels laid over black, as the
        // window shows them.
        if (SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(surface), w, h, 32,
                cairo_image_surface_get_stride(surface), SDL_PIXELFORMAT_XRGB8888)) {
            SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(source, nullptr, target, &place);
            SDL_FreeSurface(source);
        }
    }
    if (rectangles && count > 0)
        SDL_UpdateWindowSurfaceRects(window, static_cast<SDL_Rect const*>(rectangles), count);
    else
        SDL_UpdateWindowSurface(window);
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    m_frameShownAt = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    ++m_framesShown;
    if (!rectangles)
        ++m_wholeFramesShown;
    // For benchmarks: when the first frame was on the screen, on the machine's monotonic clock in
    // milliseconds, and its size in pixels.
    if (!m_presented) {
        m_presented = true;
        if (char const* times = std::getenv("ZELVO_FIRST_FRAME_TIME"); times && std::strcmp(times, "1") == 0)
            std::fprintf(stderr, "first frame %.3f %dx%d\n", m_frameShownAt * 1e3, w, h);
    }
}

bool WindowHost::saveScreenshot(std::string const& path)
{
    auto const& shown = frame();
    return shown && shown->writePNG(path);
}

void WindowHost::raise()
{
    if (!m_window)
        return;
    SDL_RestoreWindow(static_cast<SDL_Window*>(m_window));
    SDL_RaiseWindow(static_cast<SDL_Window*>(m_window));
}

void WindowHost::rotate()
{
    auto now = m_app.statusBarOrientation();
    auto next = UI::isPortrait(now) ? UI::InterfaceOrientation::LandscapeLeft : UI::InterfaceOrientation::Portrait;
    m_app.rotateTo(next);
}

void WindowHost::userResized()
{
    updateDrawing();
    if (m_windowSize.width <= 0 || m_windowSize.height <= 0)
        return;
    // A window made taller than wide holds the tablet upright, and one made wider than tall holds it
    // on its side; the size stays the user's, the screen is drawn as large as it holds.
    bool tall = m_windowSize.height > m_windowSize.width;
    if (tall != UI::isPortrait(m_app.statusBarOrientation()))
        m_app.rotateTo(tall ? UI::InterfaceOrientation::Portrait : UI::InterfaceOrientation::LandscapeLeft);
    m_screen = m_app.screenSize();
    updateDrawing();
    if (m_screen.width > 0 && m_drawing.width() > 0)
        m_preferredScale = m_drawing.width() / m_screen.width;
    keepInsideWorkArea();
}

void WindowHost::handleEvent(void const* raw)
{
    auto const& event = *static_cast<SDL_Event const*>(raw);
    // What it changes is drawn by the next step at once, whoever took the event from SDL.
    m_inputTaken = true;
    switch (event.type) {
    case SDL_QUIT:
        m_quit = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_MOVED) {
            // A desktop may tell the frame it puts around the window only after showing it.
            std::array<int, 4> borders {};
            if (SDL_GetWindowBordersSize(static_cast<SDL_Window*>(m_window), &borders[0], &borders[1], &borders[2], &borders[3]) == 0
                && borders != m_frameBorders) {
                fitToScreen(false);
                redraw();
            }
        }
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            present();
        } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            m_quit = true;
        } else if (event.window.event == SDL_WINDOWEVENT_RESIZED && SDL_GetTicks() - m_ownResizeTicks > OwnResizeAnswerTicks) {
            userResized();
            redraw();
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // Our own resizes were taken in when they were asked for.
            if (UI::Size { double(event.window.data1), double(event.window.data2) } != m_windowSize) {
                updateDrawing();
                redraw();
            }
        }
        break;
    case SDL_MOUSEBUTTONDOWN: {
        UI::Point point { double(event.button.x), double(event.button.y) };
        // The bands beside a screen drawn smaller than the window are not the screen.
        if (!m_drawing.isEmpty() && !m_drawing.contains(point))
            break;
        if (event.button.button == SDL_BUTTON_LEFT) {
            m_mouseDown = true;
            m_app.window().layoutIfNeeded();
            m_app.sendTouch(screenPoint(point), UI::TouchPhase::Began, event.button.clicks);
        } else if (event.button.button == SDL_BUTTON_MIDDLE && !m_mouseDown) {
            // X desktops paste their primary selection where the middle button is pressed.
            m_app.window().layoutIfNeeded();
            m_app.pasteAt(screenPoint(point), UI::Pasteboard::primarySelection().string());
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (m_mouseDown)
            m_app.sendTouch(screenPoint({ double(event.motion.x), double(event.motion.y) }), UI::TouchPhase::Moved);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && m_mouseDown) {
            m_mouseDown = false;
            m_app.sendTouch(screenPoint({ double(event.button.x), double(event.button.y) }), UI::TouchPhase::Ended, event.button.clicks);
        }
        break;
    case SDL_MOUSEWHEEL: {
        // A notch (a touchpad gives fractions of one) turned away from the person moves the content
        // down, as in every desktop list; with Shift held the wheel scrolls sideways.
        double x = event.wheel.preciseX, y = event.wheel.preciseY;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            x = -x;
            y = -y;
        }
        if (x == 0 && (SDL_GetModState() & KMOD_SHIFT)) {
            x = -y;
            y = 0;
        }
        UI::Point point { double(event.wheel.mouseX), double(event.wheel.mouseY) };
        if (m_mouseDown || (!m_drawing.isEmpty() && !m_drawing.contains(point)))
            break;
        m_app.window().layoutIfNeeded();
        m_app.sendWheel(screenPoint(point), x * UI::View::WheelStep, -y * UI::View::WheelStep);
        break;
    }
    case SDL_SYSWMEVENT: {
        // SDL reads a key's text as the keyboard is mapped when it takes the key, which may be after
        // a typing tool bound the key back: the watch knows what it was bound to when pressed.
        m_keyTextReplaced = false;
        auto const* message = event.syswm.msg;
        if (!message || message->subsystem != SDL_SYSWM_X11 || !m_keyMappings || message->msg.x11.event.type != KeyPress)
            break;
        auto const& key = message->msg.x11.event.xkey;
        // A key held with Ctrl is a shortcut (Ctrl+V), never a letter.
        if (key.state & ControlMask)
            break;
        if (auto text = m_keyMappings->textOfPressMappedSince(key.time, key.keycode, key.state)) {
            m_app.insertText(*text);
            m_keyTextReplaced = true;
        }
        break;
    }
    case SDL_TEXTINPUT:
        // The text SDL read for a key whose text came from the watch.
        if (m_keyTextReplaced) {
            m_keyTextReplaced = false;
            break;
        }
        m_app.insertText(event.text.text);
        break;
    case SDL_KEYDOWN: {
        auto key = event.key.keysym.sym;
        auto modifiers = event.key.keysym.mod;
        bool ctrl = modifiers & KMOD_CTRL;
        bool shift = modifiers & KMOD_SHIFT;
        bool plain = !(modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT | KMOD_GUI));
        if (key == SDLK_ESCAPE && plain && !event.key.repeat) {
            m_app.pressEscape();
            break;
        }
        // Tab and Shift+Tab move between a form's fields; held, they go on moving, as on a desktop.
        if (key == SDLK_TAB && !(modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI))) {
            m_app.pressTab(shift);
            break;
        }
        // A Return held down answers an alert once, not the alert that answer brings up too.
        if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && event.key.repeat && !m_app.visibleAlerts().empty())
            break;
        if (key == SDLK_F8 && plain && !event.key.repeat) {
            // F5 and Ctrl+R refresh on a desktop, so a user pressing them out of habit must not turn
            // the tablet; F8 means nothing to a desktop application.
            rotate();
            break;
        }
        if (ctrl && shortcutLetter(event.key.keysym.sym, event.key.keysym.scancode) == 'q') {
            m_quit = true;
            break;
        }
        editText(key, event.key.keysym.scancode, ctrl, shift);
        break;
    }
    default:
        break;
    }
}

void WindowHost::editText(int32_t key, int scancode, bool ctrl, bool shift)
{
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        m_app.pressReturn();
        return;
    }
    auto* input = m_app.textInput();
    if (!input)
        return;
    auto& clipboard = UI::Pasteboard::generalPasteboard();
    using Motion = UI::TextInput::Motion;
    switch (key) {
    case SDLK_BACKSPACE: input->deleteBackward(); return;
    case SDLK_DELETE:
        if (shift && !ctrl)
            input->cut();
        else
            input->deleteForward();
        return;
    case SDLK_INSERT:
        if (shift && !ctrl)
            input->paste(clipboard.string());
        else if (ctrl && !shift)
            input->copy();
        return;
    case SDLK_LEFT: input->moveCaret(ctrl ? Motion::WordLeft : Motion::Left, shift); return;
    case SDLK_RIGHT: input->moveCaret(ctrl ? Motion::WordRight : Motion::Right, shift); return;
    case SDLK_UP: input->moveCaret(Motion::Up, shift); return;
    case SDLK_DOWN: input->moveCaret(Motion::Down, shift); return;
    case SDLK_HOME: input->moveCaret(ctrl ? Motion::Start : Motion::LineStart, shift); return;
    case SDLK_END: input->moveCaret(ctrl ? Motion::End : Motion::LineEnd, shift); return;
    default: break;
    }
    if (!ctrl)
        return;
    switch (shortcutLetter(key, scancode)) {
    case 'a': input->selectAll(); break;
    case 'c': input->copy(); break;
    case 'x': input->cut(); break;
    case 'v': input->paste(clipboard.string()); break;
    case 'z':
        if (shift)
            input->redo();
        else
            input->undo();
        break;
    case 'y': input->redo(); break;
    default: break;
    }
}

bool WindowHost::frameDue() const
{
    return Foundation::RunLoop::main().now() >= m_frameDueAt;
}

void WindowHost::frameDrawn(double startedAt)
{
    double now = Foundation::RunLoop::main().now();
    // The next frame that shows work comes an interval after this one began, and no sooner after
    // this one's end than it took to draw (up to an interval): a frame slower than the display's
    // leaves the work waiting for it as much time again.
    m_frameDueAt = std::max(startedAt + m_frameInterval, now + std::min(now - startedAt, m_frameInterval));
}

bool WindowHost::changesWaiting() const
{
    return UI::View::changeCount() != m_drawnChange;
}

double WindowHost::readDisplayIfNeeded()
{
    // Reading a connection that holds nothing still costs SDL a few calls to the system, which a
    // download of many small files paid at every turn of its loop.
    uint64_t now = SDL_GetTicks64();
    if (!m_displaySpoken && m_inputWatch && now - m_displayReadAt < DisplayReadTicks)
        return double(DisplayReadTicks - (now - m_displayReadAt)) / 1000;
    readDisplay();
    return std::numeric_limits<double>::infinity();
}

void WindowHost::readDisplay()
{
    SDL_PumpEvents();
    m_displaySpoken = false;
    m_displayReadAt = SDL_GetTicks64();
}

bool WindowHost::step(double maxWait)
{
    if (!m_window || m_quit)
        return false;
    // Input is taken as it comes and the frame it changes drawn at once; the wait comes after the
    // frame, and the display's input ends it.
    SDL_Event event;
    readDisplayIfNeeded();
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        handleEvent(&event);
        // What the event's handling asked of the display may have read input off its connection.
        m_displaySpoken = true;
    }
    bool input = std::exchange(m_inputTaken, false);
    auto& loop = Foundation::RunLoop::main();
    loop.runOnce(0);
    if (input && changesWaiting())
        drawChanges();
    // Work the loop has ready (a download's next file, a transfer's next piece) goes on turn after
    // turn until input comes or a frame is due: a frame drawn after every turn had held a download
    // of many small files to one file a frame.
    for (int turns = 1; turns < MaxTurnsBetweenFrames && !m_quit; ++turns) {
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || (changesWaiting() && frameDue()))
            break;
        if (!loop.runOnce(0))
            break;
    }
    if (changesWaiting() && frameDue())
        drawChanges();
    if (m_quit)
        return false;
    // Drawing and showing the frame may have read the display's events off its connection: waiting
    // on the connection would not see them. Left unread, the connection is read again within its
    // time whatever the wait: anything else that spoke with the display (a test's reading of the
    // screen, a library's) may have read input off it too.
    double unreadFor = readDisplayIfNeeded();
    if (maxWait > 0 && m_inputWatch && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        // What work changed waits at most until its frame is due.
        double wait = std::min(maxWait, unreadFor);
        if (changesWaiting())
            wait = std::clamp(m_frameDueAt - loop.now(), 0.0, wait);
        loop.runOnce(wait);
        if (changesWaiting() && frameDue())
            drawChanges();
    } else if (maxWait > 0 && !m_inputWatch) {
        // Nothing tells when input comes: a short wait keeps it from waiting long.
        loop.runOnce(std::min(maxWait, UnwatchedInputWait));
    }
    return !m_quit;
}

void WindowHost::run()
{
    while (step(0.01)) {
    }
}

}
