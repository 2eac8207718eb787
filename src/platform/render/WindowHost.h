#pragma once

#include <ui/Application.h>
#include <ui/Image.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Render {

class KeyMappingWatch;

// The size of a window that shows a screen of the given size in the room the desktop leaves for it
// (its work area less the frame it puts around windows): the screen's shape at the preferred scale,
// made smaller until it fits.
UI::Size fitWindowSize(UI::Size screen, UI::Size room, double preferredScale = 1);
// Where a screen is drawn in a window of the given size: as large as the window holds, centred.
UI::Rect drawingRect(UI::Size screen, UI::Size window);
// The scale the desktop names for its windows: the variable GDK_SCALE when it holds a number, else
// the X resource Xft.dpi (96 dots an inch being 1) from the resources the X server keeps; none
// when it names neither.
std::optional<double> desktopScale(char const* gdkScale, std::string_view xResources);
// The scale a window first opens at, before fitting it to the room: the desktop's where it names
// one (never below the tablet's own size), else the largest whole number of tablets the room holds,
// so a screen much larger than the tablet still shows text a person can read.
double openingScale(std::optional<double> desktop, UI::Size screen, UI::Size room);

// Shows the application's window in an SDL2 window at tablet size (1024 x 768 in landscape,
// 768 x 1024 in portrait) times the desktop's scale, drawn smaller when the desktop's work area
// cannot hold that (and larger or smaller as the user resizes it), always at the window's own
// pixels, with the mouse mapped back onto the tablet's screen. The mouse acts as a finger and its
// wheel (or a touchpad's two-finger scroll) scrolls what lies under the pointer; the desktop's
// keyboard is the keyboard: typed text (all of Unicode, as the desktop's input composes it) goes
// to the first responder, Backspace and Return act as the keyboard's keys (Return and Escape
// answer an alert, Tab and Shift+Tab move between a form's fields), and no keyboard is drawn. Text fields and views edit as the desktop's do: Ctrl+V and Shift+Insert paste the
// clipboard, Ctrl+C (Ctrl+Insert) copies, Ctrl+X (Shift+Delete) cuts, Ctrl+A selects all, the
// arrows, Home and End move the caret (with Ctrl by words or to the ends, with Shift extending the
// selection), Delete deletes forward, and the middle button pastes the primary selection. F8 (the rotation key) turns the tablet between landscape and portrait, and a window the
// user makes taller than wide (or wider than tall) turns it too. The window is drawn again in the
// turn that changed the view tree: only the places of views whose look changed, where nothing moved.
class WindowHost {
public:
    explicit WindowHost(UI::Application& app = UI::Application::shared());
    ~WindowHost();
    WindowHost(WindowHost const&) = delete;
    WindowHost& operator=(WindowHost const&) = delete;

    // Loads SDL and starts its video (the display's connection, the desktop's input) on a thread of
    // its own, beside the rest of the application's start; the next open() takes it over, waiting
    // for it if it has not ended. Call it on the main thread, before anything uses SDL, and open a
    // window after it.
    static void prepareInBackground();
    // False when no display can be opened (no X server, no driver); the reason is in lastError().
    bool open(std::string const& title = "Zelvo");
    bool isOpen() const { return m_window != nullptr; }
    std::string const& lastError() const { return m_error; }
    uint32_t windowID() const;

    // One turn: window events become touches and text, the run loop's due work runs, and what the
    // input changed is drawn at once; the run loop's work that is ready goes on, turn after turn,
    // until input comes or a frame is due (one frame interval after the last), and what it changed
    // is drawn once a frame is due; then the turn waits up to maxWait seconds (no longer than until
    // a frame is due for changes not yet drawn) for the next input, the run loop's next work or its
    // files, drawing what that work changed when its frame is due. False once closed.
    bool step(double maxWait = 0.01);
    // Turns until the window is closed or quit() is called.
    void run();
    void quit() { m_quit = true; }
    // Draws now, whatever changed.
    void redraw();
    // The pixels last shown (the screen at the window's scale), as a PNG.
    bool saveScreenshot(std::string const& path);
    // The same pixels, drawn into the window at drawingRect().
    std::shared_ptr<UI::Image> const& frame() const;
    // Turns between landscape and portrait (asks the screens, as the device turning does).
    void rotate();
    // Brings the window to the front of the desktop (a second start asked for it).
    void raise();
    // Handles one SDL_Event (passed as its address, so callers need no SDL header).
    void handleEvent(void const* sdlEvent);

    // Where the screen is drawn in the window, in the window's coordinates (those of its mouse
    // events), and the screen's point under a point of the window.
    UI::Rect drawingRect() const { return m_drawing; }
    UI::Point screenPoint(UI::Point windowPoint) const;
    // The scale the window opened at (before any fitting to the work area).
    double openingScale() const { return m_openingScale; }
    // When the last frame was put on the screen, in seconds of the machine's monotonic clock (0
    // before the first), and how many have been.
    double frameShownAt() const { return m_frameShownAt; }
    uint64_t framesShown() const { return m_framesShown; }
    // Of those, the frames drawn whole (the others drew only the places of views that changed how
    // they look, over the frame before).
    uint64_t wholeFramesShown() const { return m_wholeFramesShown; }
    // The least time between two frames that show the run loop's work (the display's refresh
    // interval), in seconds of the run loop's clock; a frame showing input is drawn at once.
    double frameInterval() const { return m_frameInterval; }

private:
    // Sizes the window for the screen's shape inside the work area of its display and places it
    // there: centred at first, afterwards about where it was.
    void fitToScreen(bool centre);
    // Where the window's inside may lie on its display: the work area less the frame the desktop
    // puts around the window (its borders: top, left, bottom, right); `known` is false when the
    // desktop cannot tell.
    struct WorkArea {
        UI::Rect room;
        bool known;
        std::array<int, 4> borders;
    };
    WorkArea workArea();
    // A window resized past the work area's edge comes back inside it: moved, where its size fits,
    // else made as the rotation key makes it (the screen's shape at the scale the user chose, or
    // smaller).
    void keepInsideWorkArea();
    void updateDrawing();
    void userResized();
    // Has the run loop's wait end when the display's connection has input to read.
    void watchInput();
    // A key (SDL's key code and scan code) for the text being edited.
    void editText(int32_t key, int scancode, bool ctrl, bool shift);
    // Draws the screen straight into the window's surface at the scale given; false where its pixels
    // are of a kind cairo does not draw (the frame is then drawn apart and copied in).
    bool drawIntoWindow(double scale);
    // Draws what changed since the last frame: the views that asked to display again, over the frame
    // in the window, where nothing else changed; else the whole frame.
    void drawChanges();
    // Draws the views' places again over the frame in the window's surface (the whole hierarchy,
    // clipped to them), and shows them; false where there is no such frame to draw over.
    bool drawPartly(std::vector<std::weak_ptr<UI::View>> const& views);
    // Puts the frame on the screen: the rectangles given (SDL_Rect, in the surface's pixels) of the
    // frame drawn into the window, else all of it.
    void present(void const* rectangles = nullptr, int count = 0);
    // Whether the view tree changed since the last frame, and whether a frame interval has passed
    // since it on the run loop's clock.
    bool changesWaiting() const;
    // Reads the display's connection into SDL's queue when input may wait there unseen; answers how
    // long (in seconds) it may stay unread when it was not read, infinity when it was.
    double readDisplayIfNeeded();
    // Reads the display's connection into SDL's queue.
    void readDisplay();
    bool frameDue() const;
    // Notes a frame drawn from `startedAt` until now (run loop time): when the next one is due.
    void frameDrawn(double startedAt);

    UI::Application& m_app;
    void* m_window { nullptr };
    // The last frame; made from the window's surface when asked for, where it was drawn there.
    mutable std::shared_ptr<UI::Image> m_frame;
    bool m_drawnInWindow { false };
    // Where that frame lies in the window's surface (x, y, width, height in its pixels), and its scale.
    std::array<int, 4> m_framePlace {};
    double m_frameScale { 1 };
    // The window's surface whose pages have been written once.
    void const* m_surfaceFilled { nullptr };
    uint64_t m_drawnChange { 0 };
    bool m_presented { false };
    double m_frameShownAt { 0 };
    uint64_t m_framesShown { 0 };
    uint64_t m_wholeFramesShown { 0 };
    // When a frame showing the run loop's work is due next, on its clock, and the interval of the
    // display's frames.
    double m_frameDueAt { -std::numeric_limits<double>::infinity() };
    double m_frameInterval { 1.0 / 60 };
    // An event was handled since the last step (by the step or by its caller).
    bool m_inputTaken { false };
    bool m_mouseDown { false };
    bool m_quit { false };
    // The screen the window was last fitted to, the window's size and where the screen lies in it.
    UI::Size m_screen;
    UI::Size m_windowSize;
    UI::Rect m_drawing;
    // Pixels of the drawing per point of the window (above 1 on a high-density display).
    double m_pixelScale { 1 };
    // The scale the user chose by resizing the window (at first the desktop's); a turn keeps it
    // when the work area allows.
    double m_preferredScale { 1 };
    double m_openingScale { 1 };
    // When the window was last resized by us: the desktop's answers to that are not the user's.
    uint32_t m_ownResizeTicks { 0 };
    // The frame the desktop puts around the window (top, left, bottom, right) when it was last fitted.
    std::array<int, 4> m_frameBorders {};
    // The X keyboard's bindings as they change, so a key read late still types what it meant; the
    // text SDL read for a key whose meaning came from the watch is dropped.
    std::unique_ptr<KeyMappingWatch> m_keyMappings;
    bool m_keyTextReplaced { false };
    // The run loop's watch of the display's connection; 0 where it cannot be watched.
    uint64_t m_inputWatch { 0 };
    // Whatever spoke with the display since SDL last read its connection (a frame shown, an event
    // handled) may have left input read off it that no watch of the connection sees; and when SDL
    // last read it, in milliseconds of its ticks.
    bool m_displaySpoken { true };
    uint64_t m_displayReadAt { 0 };
    std::string m_error;
};

}
