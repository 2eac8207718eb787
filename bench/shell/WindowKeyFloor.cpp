// The floor under a key's frame: as little as a program can do to show what a key changed. It opens
// a shown window of the size given through the same path as zelvo's window (the X11 driver, the
// window's own surface without OpenGL), says its X window on the standard output ("window XID"),
// then sleeps in SDL until an event comes; each key pressed fills the window with another colour and
// puts it on the screen, and the program says when that frame was shown ("frame MS", MS on the
// monotonic clock). Escape or closing the window ends it. bench_window_keys sends it the keys.
//   bench_window_key_floor WIDTH HEIGHT

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double nowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}

int main(int argc, char** argv)
{
    int width = argc > 2 ? std::atoi(argv[1]) : 1024;
    int height = argc > 2 ? std::atoi(argv[2]) : 768;
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: bench_window_key_floor WIDTH HEIGHT\n");
        return 2;
    }
    if (!std::getenv("SDL_VIDEODRIVER") && std::getenv("DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_window_key_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("key floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!surface || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        std::fprintf(stderr, "bench_window_key_floor: %s\n", surface ? "not an X11 window" : SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_StartTextInput();
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 80, 40, 120));
    SDL_UpdateWindowSurface(window);
    std::printf("window %lu\n", static_cast<unsigned long>(info.info.x11.window));
    std::fflush(stdout);
    bool light = false;
    for (SDL_Event event; SDL_WaitEvent(&event);) {
        if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE))
            break;
        if (event.type != SDL_KEYDOWN)
            continue;
        light = !light;
        surface = SDL_GetWindowSurface(window);
        SDL_FillRect(surface, nullptr, light ? SDL_MapRGB(surface->format, 200, 180, 240) : SDL_MapRGB(surface->format, 80, 40, 120));
        SDL_UpdateWindowSurface(window);
        std::printf("frame %.3f\n", nowMs());
        std::fflush(stdout);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
