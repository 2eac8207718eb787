// Names in any script: every character has a glyph from the installed fonts (none drawn as a box),
// right-to-left words read from the right, and emoji are drawn in colour.

#include "UITestSupport.h"

#include <ui/Label.h>
#include <ui/LayoutCheck.h>
#include <ui/Painter.h>
#include <ui/TextEngine.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

struct Name {
    char const* script;
    char const* text;
    bool rightToLeft;
};

constexpr Name Names[] = {
    { "Chinese", "王小明", false },
    { "Japanese", "山田 さくら", false },
    { "Korean", "김민준", false },
    { "Arabic", "ليلى العربي", true },
    { "Hebrew", "דוד כהן", true },
    { "Hindi", "राहुल शर्मा", false },
    { "Thai", "สมชาย", false },
    { "Greek and Cyrillic", "Ελένη Иванова", false },
    { "emoji", "Anna 🧘‍♀️🌸", false },
};

class WritingSystemsTest : public ScreenTest { };

TEST_F(WritingSystemsTest, EveryScriptHasItsGlyphs)
{
    for (auto font : { UI::Font::systemFont(17), UI::Font::boldSystemFont(17), UI::Font::fontWithName("Georgia", 15) }) {
        for (auto const& name : Names)
            EXPECT_EQ(UI::TextEngine::unknownGlyphs(font, name.text), 0) << name.script << " in " << font.description();
    }
    // A character no font has is counted, so the zero above means something.
    EXPECT_EQ(UI::TextEngine::unknownGlyphs(UI::Font::systemFont(17), "a\xf3\xb0\x80\x80z"), 1);

    // The names drawn as labels: no box drawn, and the layout check finds nothing.
    double y = 10;
    for (auto const& name : Names) {
        auto label = std::make_shared<UI::Label>(UI::Rect { 20, y, 400, 30 });
        label->setFont(UI::Font::boldSystemFont(20));
        label->setText(name.text);
        root->addSubview(label);
        y += 36;
    }
    auto before = UI::TextEngine::unknownGlyphsDrawn();
    ASSERT_TRUE(driver.savePNG(screenshotPath("writing-systems.png")));
    EXPECT_EQ(UI::TextEngine::unknownGlyphsDrawn(), before);
    EXPECT_TRUE(driver.layoutFaults().empty()) << driver.dump();

    auto boxed = std::make_shared<UI::Label>(UI::Rect { 20, y, 400, 30 });
    boxed->setText("Om \xf3\xb0\x80\x80");
    root->addSubview(boxed);
    ASSERT_TRUE(driver.snapshot());
    EXPECT_EQ(UI::TextEngine::unknownGlyphsDrawn(), before + 1);
    ASSERT_EQ(driver.layoutFaults().size(), 1u);
    EXPECT_EQ(driver.layoutFaults()[0].kind, UI::LayoutCheck::Kind::Glyphs);
}

TEST_F(WritingSystemsTest, RightToLeftWordsReadFromTheRight)
{
    auto font = UI::Font::systemFont(17);
    for (auto const& name : Names) {
        std::string text = name.text;
        // The first letter against the last one (the last character's first byte).
        size_t last = text.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80)
            --last;
        double first = UI::TextEngine::characterRect(font, text, 0).x();
        double end = UI::TextEngine::characterRect(font, text, last).x();
        if (name.rightToLeft) {
            EXPECT_GT(first, end) << name.script;
        } else {
            EXPECT_LT(first, end) << name.script;
        }
    }
    // A right-to-left name inside a left-to-right text keeps its own order.
    std::string mixed = "Anna דוד";
    size_t dalet = mixed.find("ד");
    EXPECT_GT(UI::TextEngine::characterRect(font, mixed, dalet).x(), UI::TextEngine::characterRect(font, mixed, mixed.rfind("ד")).x());
    EXPECT_LT(UI::TextEngine::characterRect(font, mixed, 0).x(), UI::TextEngine::characterRect(font, mixed, dalet).x());

    // A label aligned to the left keeps a right-to-left name at its left, on one line or several.
    for (int lines : { 1, 2 }) {
        auto label = std::make_shared<UI::Label>(UI::Rect { 0, 0, 300, 40 });
        label->setText("דוד כהן");
        label->setNumberOfLines(lines);
        label->setTextColor(UI::Color::black());
        auto image = UI::Painter::renderImage({ 300, 40 }, 1, [&](UI::Painter& painter) { label->drawHierarchy(painter); });
        ASSERT_TRUE(image);
        int leftmost = image->pixelWidth();
        for (int y = 0; y < image->pixelHeight(); ++y) {
            for (int x = 0; x < leftmost; ++x) {
                if (image->pixel(x, y).red < 0.5)
                    leftmost = x;
            }
        }
        EXPECT_LT(leftmost, 10) << lines << " line(s)";
    }
}

TEST_F(WritingSystemsTest, EmojiAreDrawnInColour)
{
    // Black text on white: any clearly coloured pixel comes from the emoji font's own colours.
    auto image = UI::Painter::renderImage({ 120, 40 }, 1, [](UI::Painter& painter) {
        painter.fillRect({ 0, 0, 120, 40 }, UI::Color::white());
        painter.drawText("🌸😀", UI::Font::systemFont(28), UI::Color::black(), { 0, 0, 120, 40 }, UI::TextAlignment::Left);
    });
    ASSERT_TRUE(image);
    int coloured = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
        for (int x = 0; x < image->pixelWidth(); ++x) {
            auto c = image->pixel(x, y);
            double spread = std::max({ c.red, c.green, c.blue }) - std::min({ c.red, c.green, c.blue });
            coloured += spread > 0.3;
        }
    }
    EXPECT_GT(coloured, 50);
}

}
