#pragma once

#include "Geometry.h"

#include <string>

namespace UI {

enum class TextAlignment { Left, Center, Right };
enum class LineBreakMode { WordWrap, CharacterWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// A font by the tablet platform's name ("Helvetica-Bold", the system fonts), mapped onto the installed
// fonts (DejaVu). Unknown names map to the sans-serif family, so a font is never missing.
class Font {
public:
    // A text shrunk to fit below this size no longer reads at a glance.
    static constexpr double SmallestReadableSize = 10;

    Font() = default;

    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    static Font italicSystemFont(double size);
    static Font fontWithName(std::string const& name, double size);

    std::string const& fontName() const { return m_name; }
    double pointSize() const { return m_size; }
    bool isBold() const { return m_bold; }
    bool isItalic() const { return m_italic; }
    // The installed family the name maps to ("DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono").
    std::string const& family() const { return m_family; }
    Font withSize(double size) const;

    // Pango font description text, used by the drawing code.
    std::string description() const;

    double lineHeight() const;
    double ascender() const;
    double descender() const;

    // The size a text needs on one line (no wrapping).
    Size sizeOfText(std::string const& text) const;
    // The size a text needs when wrapped within the constraint's width (0 = unlimited), cut to the
    // constraint's height (0 = unlimited) by whole lines.
    Size sizeOfText(std::string const& text, Size constraint, LineBreakMode mode = LineBreakMode::WordWrap) const;

    bool operator==(Font const&) const = default;

private:
    std::string m_name { "Helvetica" };
    std::string m_family { "DejaVu Sans" };
    double m_size { 17 };
    bool m_bold { false };
    bool m_italic { false };
};

}
