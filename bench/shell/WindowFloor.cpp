// The floor under a window's first frame: as little as a program can do to show a frame in a window
// with SDL. It opens a shown window of the size given, fills its surface with one colour and puts it
// on the screen, through the same path as zelvo's window (the X11 driver where DISPLAY is set, the
// window's own surface without OpenGL), says when that frame was shown, as zelvo does with
// ZELVO_FIRST_FRAME_TIME=1 ("first frame MS WxH" on the standard error, MS on the monotonic clock),
// and ends. bench_window_frame runs it beside zelvo.
//   bench_window_floor WIDTH HEIGHT

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    int width = argc > 2 ? std::atoi(argv[1]) : 1024;
    int height = argc > 2 ? std::atoi(argv[2]) : 768;
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: bench_window_floor WIDTH HEIGHT\n");
        return 2;
    }
    if (!std::getenv("SDL_VIDEODRIVER") && std::getenv("DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_window_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) {
        std::fprintf(stderr, "bench_window_floor: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 80, 40, 120));
    SDL_UpdateWindowSurface(window);
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "first frame %.3f %dx%d\n", double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6, surface->w, surface->h);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
