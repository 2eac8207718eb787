#pragma once

#include <ui/Application.h>
#include <ui/Image.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Render {

// Shows the application's window in an SDL2 window at tablet size (1024 x 768 in landscape,
// 768 x 1024 in portrait). The mouse acts as a finger, typed text goes to the first responder,
// Backspace and Return act as the keyboard's keys, and F5 (or Ctrl+R) turns the tablet between
// landscape and portrait. The window is drawn again whenever the view tree changed.
class WindowHost {
public:
    explicit WindowHost(UI::Application& app = UI::Application::shared());
    ~WindowHost();
    WindowHost(WindowHost const&) = delete;
    WindowHost& operator=(WindowHost const&) = delete;

    // False when no display can be opened (no X server, no driver); the reason is in lastError().
    bool open(std::string const& title = "Zelvo");
    bool isOpen() const { return m_window != nullptr; }
    std::string const& lastError() const { return m_error; }
    uint32_t windowID() const;

    // One turn: window events become touches and text, due run-loop work runs (waiting up to
    // maxWait seconds), and the window is drawn when something changed. False once closed.
    bool step(double maxWait = 0.01);
    // Turns until the window is closed or quit() is called.
    void run();
    void quit() { m_quit = true; }
    // Draws now, whatever changed.
    void redraw();
    // The pixels last shown, as a PNG.
    bool saveScreenshot(std::string const& path);
    // Turns between landscape and portrait (asks the screens, as the device turning does).
    void rotate();
    // Brings the window to the front of the desktop (a second start asked for it).
    void raise();
    // Handles one SDL_Event (passed as its address, so callers need no SDL header).
    void handleEvent(void const* sdlEvent);

private:
    void resizeToScreen();
    void present();

    UI::Application& m_app;
    void* m_window { nullptr };
    void* m_renderer { nullptr };
    void* m_texture { nullptr };
    std::shared_ptr<UI::Image> m_frame;
    uint64_t m_drawnChange { 0 };
    bool m_mouseDown { false };
    bool m_quit { false };
    int m_width { 0 };
    int m_height { 0 };
    std::string m_error;
};

}
