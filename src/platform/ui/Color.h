/*
 * Holds a colour as a plain value: four doubles and an optional shared image, with factories that
 * fill them in. Components are stored as given, without a range check; toString() clamps only what
 * it prints.
 */
#pragma once

#include <memory>
#include <string>

namespace UI {

class Image;

// A colour with components from 0 to 1. A pattern colour tiles an image instead.
struct Color {
    double red { 0 };
    double green { 0 };
    double blue { 0 };
    double alpha { 0 };
    std::shared_ptr<Image const> pattern;

    // Components are compared exactly and patterns by pointer, so two separately loaded copies of
    // one picture make unequal colours.
    bool operator==(Color const& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha && pattern == o.pattern;
    }

    static Color rgb(double r, double g, double b, double a = 1) { return { r, g, b, a, nullptr }; }
    // Components out of 255, as the screens give their colours.
    static Color rgb255(double r, double g, double b, double a = 1) { return { r / 255, g / 255, b / 255, a, nullptr }; }
    static Color white(double level = 1, double a = 1) { return { level, level, level, a, nullptr }; }
    static Color black() { return { 0, 0, 0, 1, nullptr }; }
    static Color clear() { return { 0, 0, 0, 0, nullptr }; }
    static Color gray() { return white(0.5); }
    static Color lightGray() { return white(2.0 / 3); }
    static Color darkGray() { return white(1.0 / 3); }
    static Color red_() { return rgb(1, 0, 0); }
    static Color blue_() { return rgb(0, 0, 1); }
    static Color patternImage(std::shared_ptr<Image const> image) { return { 0, 0, 0, 1, std::move(image) }; }

    // A pattern keeps the colour from being clear even when its alpha is 0.
    bool isClear() const { return alpha <= 0 && !pattern; }
    // Works on a copy, so a pattern is carried over along with the components.
    Color withAlpha(double a) const
    {
        Color c = *this;
        c.alpha = a;
        return c;
    }
    // "#rrggbbaa", for tree dumps.
    std::string toString() const;
};

}
