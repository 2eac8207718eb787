/*
 * Reads back what the X server really shows for a window and compares it with the frame that was
 * meant to be drawn. The host's SDL window leads to its X display and window id, xWindowOf places
 * that window on the screen, and shownWindow copies that area of the root window into an image.
 * rowsNotShowingTheFrame then lists the rows of such an image that differ from the frame, and
 * describeRows turns the list into short text for a message.
 */
#include "ShownWindow.h"

#include <render/WindowHost.h>

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// Last: the X11 headers define macros (None, Bool, Status) that others use as names.
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace TestSupport {

namespace {

bool wmInfo(Render::WindowHost const& host, SDL_SysWMinfo& info)
{
    // SDL reads the version from the struct to know its layout, so it must be filled in before
    // SDL_GetWindowWMInfo.
    SDL_VERSION(&info.version);
    auto* window = SDL_GetWindowFromID(host.windowID());
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

// One channel of an X pixel, as 0-255.
unsigned channel(unsigned long pixel, unsigned long mask)
{
    // With no bit set the loop below would never find where the mask starts.
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    unsigned long value = (pixel & mask) >> shift, top = mask >> shift;
    // Scales by the mask's own maximum: for mask 0xf800 the shift is 11 and top is 31, so 31
    // becomes 255 and 16 becomes 131. An 8-bit channel comes out unchanged.
    return unsigned(value * 255 / top);
}

}

XWindow xWindowOf(Render::WindowHost const& host)
{
    SDL_SysWMinfo info;
    if (!wmInfo(host, info))
        return {};
    Display* display = info.info.x11.display;
    Window window = info.info.x11.window;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame, so the window's origin is translated to root coordinates instead.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return { window, { double(x), double(y), double(attributes.width), double(attributes.height) } };
}

std::shared_ptr<UI::Image> shownWindow(Render::WindowHost const& host)
{
    SDL_SysWMinfo info;
    if (!wmInfo(host, info))
        return nullptr;
    // SDL's own connection: what it sent before is on the screen when the server answers this.
    Display* display = info.info.x11.display;
    auto window = xWindowOf(host);
    XWindowAttributes screen;
    if (!window.id || !XGetWindowAttributes(display, DefaultRootWindow(display), &screen))
        return nullptr;
    // The screen, not the window, is read: a window partly beyond the screen cannot be read itself.
    auto visible = window.frame.intersection({ 0, 0, double(screen.width), double(screen.height) });
    auto shown = UI::Image::create(int(window.frame.width()), int(window.frame.height()));
    if (!shown)
        return nullptr;
    // A window wholly off the screen gives the new image with nothing copied into it, not a null.
    if (visible.isEmpty())
        return shown;
    // The server refuses an area that reaches outside the root window, hence the clipped
    // rectangle. Anything covering the window on the screen is copied as well.
    XImage* image = XGetImage(display, DefaultRootWindow(display), int(visible.x()), int(visible.y()), unsigned(visible.width()),
        unsigned(visible.height()), AllPlanes, ZPixmap);
    if (!image)
        return nullptr;
    cairo_surface_t* surface = shown->surface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Where the visible part starts inside the window: with the window at x = -30, visible starts
    // at 0 and left is 30, so the first 30 columns are not written.
    int left = int(visible.x() - window.frame.x()), top = int(visible.y() - window.frame.y());
    for (int y = 0; y < int(visible.height()); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(top + y) * size_t(stride));
        for (int x = 0; x < int(visible.width()); ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            row[left + x] = 0xff000000u | channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 | channel(pixel, image->blue_mask);
        }
    }
    // The pixels were written behind cairo's back, so it must be told before the surface is drawn
    // from again.
    cairo_surface_mark_dirty(surface);
    XDestroyImage(image);
    return shown;
}

std::vector<int> rowsNotShowingTheFrame(UI::Image const& shown, UI::Image const& frame, UI::Rect drawing)
{
    cairo_surface_t* shownSurface = shown.surface();
    cairo_surface_t* frameSurface = frame.surface();
    cairo_surface_flush(shownSurface);
    cairo_surface_flush(frameSurface);
    unsigned char const* shownData = cairo_image_surface_get_data(shownSurface);
    unsigned char const* frameData = cairo_image_surface_get_data(frameSurface);
    int shownStride = cairo_image_surface_get_stride(shownSurface), frameStride = cairo_image_surface_get_stride(frameSurface);
    int left = int(drawing.x()), top = int(drawing.y());
    int width = shown.pixelWidth(), height = shown.pixelHeight();
    // A few pixels may differ: the pointer drawn over the screen.
    int allowed = std::max(1, width / 50);
    std::vector<int> wrong;
    for (int y = 0; y < height; ++y) {
        auto const* shownRow = reinterpret_cast<uint32_t const*>(shownData + size_t(y) * size_t(shownStride));
        // The drawing's top left is the frame's origin: with top at 20, window row 25 is compared
        // with frame row 5. Rows outside the frame or the drawing are expected to be black
        // throughout.
        int fy = y - top;
        bool frameRow = fy >= 0 && fy < frame.pixelHeight() && fy < int(drawing.height());
        auto const* frameRowData = frameRow ? reinterpret_cast<uint32_t const*>(frameData + size_t(fy) * size_t(frameStride)) : nullptr;
        int differing = 0;
        for (int x = 0; x < width; ++x) {
            int fx = x - left;
            // The frame's premultiplied colour is what it shows over the black the window is cleared to.
            uint32_t expected = frameRowData && fx >= 0 && fx < frame.pixelWidth() && fx < int(drawing.width()) ? frameRowData[fx] : 0;
            uint32_t actual = shownRow[x];
            // Only the three colour bytes are compared, not alpha, and each may be off by 2. The
            // break counts a pixel once however many of its channels differ.
            for (int shift : { 0, 8, 16 }) {
                int a = int(actual >> shift & 0xff), e = int(expected >> shift & 0xff);
                if (std::abs(a - e) > 2) {
                    ++differing;
                    break;
                }
            }
        }
        // In a window 400 wide, 8 differing pixels pass and 9 make the row wrong.
        if (differing > allowed)
            wrong.push_back(y);
    }
    return wrong;
}

std::string describeRows(std::vector<int> const& rows)
{
    std::string text;
    // Joins consecutive rows into ranges, so 3, 4, 5, 9 reads "3-5, 9". This relies on ascending
    // order, which is how rowsNotShowingTheFrame fills its list.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        if (!text.empty())
            text += ", ";
        text += std::to_string(rows[i]);
        if (j > i)
            text += "-" + std::to_string(rows[j]);
        i = j + 1;
    }
    return text.empty() ? "none" : text;
}

}
