#include "WindowHost.h"

#include "Renderer.h"

#include <ui/Pasteboard.h>
#include <ui/Window.h>

#include <foundation/RunLoop.h>

#include <SDL.h>
#include <cairo.h>

#include <cstdlib>
#include <cstring>

namespace Render {

WindowHost::WindowHost(UI::Application& app)
    : m_app(app)
{
}

WindowHost::~WindowHost()
{
    if (m_texture)
        SDL_DestroyTexture(static_cast<SDL_Texture*>(m_texture));
    if (m_renderer)
        SDL_DestroyRenderer(static_cast<SDL_Renderer*>(m_renderer));
    if (m_window) {
        UI::Pasteboard::generalPasteboard().setDesktop({});
        SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool WindowHost::open(std::string const& title)
{
    if (m_window)
        return true;
    // Choose the driver ourselves: without a display SDL would probe others and complain.
    if (!std::getenv("SDL_VIDEODRIVER")) {
        if (std::getenv("DISPLAY"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        else if (std::getenv("WAYLAND_DISPLAY"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        else {
            m_error = "no display (DISPLAY is not set)";
            return false;
        }
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        m_error = SDL_GetError();
        return false;
    }
    UI::Size size = m_app.screenSize();
    m_width = int(size.width);
    m_height = int(size.height);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, m_width, m_height, SDL_WINDOW_SHOWN);
    if (!window) {
        m_error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        m_error = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    m_window = window;
    m_renderer = renderer;
    // What the application copies goes to the desktop's clipboard while the window is open.
    UI::Pasteboard::generalPasteboard().setDesktop({
        [](std::string const& text) { SDL_SetClipboardText(text.c_str()); },
        [] {
            char* text = SDL_GetClipboardText();
            std::string copy = text ? text : "";
            SDL_free(text);
            return copy;
        },
    });
    SDL_StartTextInput();
    resizeToScreen();
    redraw();
    return true;
}

uint32_t WindowHost::windowID() const
{
    return m_window ? SDL_GetWindowID(static_cast<SDL_Window*>(m_window)) : 0;
}

void WindowHost::resizeToScreen()
{
    UI::Size size = m_app.screenSize();
    m_width = int(size.width);
    m_height = int(size.height);
    SDL_SetWindowSize(static_cast<SDL_Window*>(m_window), m_width, m_height);
    if (m_texture)
        SDL_DestroyTexture(static_cast<SDL_Texture*>(m_texture));
    m_texture = SDL_CreateTexture(static_cast<SDL_Renderer*>(m_renderer), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, m_width, m_height);
}

void WindowHost::redraw()
{
    if (!m_window)
        return;
    UI::Size size = m_app.screenSize();
    if (int(size.width) != m_width || int(size.height) != m_height)
        resizeToScreen();
    m_frame = renderView(m_app.window());
    m_drawnChange = UI::View::changeCount();
    present();
}

void WindowHost::present()
{
    if (!m_frame || !m_texture)
        return;
    cairo_surface_t* surface = m_frame->surface();
    cairo_surface_flush(surface);
    SDL_UpdateTexture(static_cast<SDL_Texture*>(m_texture), nullptr, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
    auto* renderer = static_cast<SDL_Renderer*>(m_renderer);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, static_cast<SDL_Texture*>(m_texture), nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

bool WindowHost::saveScreenshot(std::string const& path)
{
    if (!m_frame)
        return false;
    return m_frame->writePNG(path);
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

void WindowHost::handleEvent(void const* raw)
{
    auto const& event = *static_cast<SDL_Event const*>(raw);
    switch (event.type) {
    case SDL_QUIT:
        m_quit = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
            present();
        else if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            m_quit = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
            m_mouseDown = true;
            m_app.window().layoutIfNeeded();
            m_app.sendTouch({ double(event.button.x), double(event.button.y) }, UI::TouchPhase::Began);
        }
        break;
    case SDL_MOUSEMOTION:
        if (m_mouseDown)
            m_app.sendTouch({ double(event.motion.x), double(event.motion.y) }, UI::TouchPhase::Moved);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && m_mouseDown) {
            m_mouseDown = false;
            m_app.sendTouch({ double(event.button.x), double(event.button.y) }, UI::TouchPhase::Ended);
        }
        break;
    case SDL_TEXTINPUT:
        m_app.insertText(event.text.text);
        break;
    case SDL_KEYDOWN: {
        auto key = event.key.keysym.sym;
        bool ctrl = event.key.keysym.mod & KMOD_CTRL;
        if (key == SDLK_BACKSPACE)
            m_app.deleteBackward();
        else if (key == SDLK_RETURN || key == SDLK_KP_ENTER)
            m_app.pressReturn();
        else if (key == SDLK_F5 || (ctrl && key == SDLK_r))
            rotate();
        else if (ctrl && key == SDLK_q)
            m_quit = true;
        break;
    }
    default:
        break;
    }
}

bool WindowHost::step(double maxWait)
{
    if (!m_window || m_quit)
        return false;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handleEvent(&event);
    Foundation::RunLoop::main().runOnce(maxWait);
    if (UI::View::changeCount() != m_drawnChange)
        redraw();
    return !m_quit;
}

void WindowHost::run()
{
    while (step(0.01)) {
    }
}

}
