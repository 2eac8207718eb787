#include <render/WindowHost.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The input is GDK_SCALE's value, a NUL, and the X server's resource string (without the NUL, no
// GDK_SCALE). Whatever the resources hold, a scale comes out only within what a desktop means, and a
// line of another resource before them changes nothing.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string input(reinterpret_cast<char const*>(data), size);
    size_t nul = input.find('\0');
    std::string gdk = nul == std::string::npos ? std::string {} : input.substr(0, nul);
    std::string resources = nul == std::string::npos ? input : input.substr(nul + 1);
    char const* gdkScale = nul == std::string::npos ? nullptr : gdk.c_str();

    auto scale = Render::desktopScale(gdkScale, resources);
    if (scale && !(*scale > 0 && *scale <= 8))
        __builtin_trap();
    if (Render::desktopScale(gdkScale, "Xft.antialias:\t1\n" + resources) != scale)
        __builtin_trap();
    double opening = Render::openingScale(scale, { 1024, 768 }, { 3840, 2160 });
    if (!(opening >= 1 && opening <= 8))
        __builtin_trap();
    return 0;
}
