#pragma once

#include <string>

namespace Foundation {

// What the application may ask about the device it runs on. The desktop stands in for a tablet:
// the idiom is Pad, the scale 1 (ZELVO_SCALE or the "ScreenScale" setting may say 2), the system
// version and model come from uname(). Setters let tests describe any device.
class DeviceInfo {
public:
    enum class Idiom { Phone, Pad };

    static Idiom idiom();
    static bool isPad() { return idiom() == Idiom::Pad; }
    static double scale();
    // Such as "6.1.0".
    static std::string systemVersion();
    static std::string systemName();
    // The hardware model string, such as "x86_64".
    static std::string model();

    // A random per-install identifier: 40 lower-case hexadecimal digits, made on first use and kept
    // in the app home (Library/DeviceIdentifier, mode 0600), so it stays the same across runs. No
    // hardware address is read.
    static std::string identifier();

    static void setIdiom(Idiom idiom);
    static void setScale(double scale);
    static void setSystemVersion(std::string version);
    static void setModel(std::string model);
    // Back to the real device.
    static void reset();
};

}
