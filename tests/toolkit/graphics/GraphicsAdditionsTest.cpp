#include <graphics/HXUIImageAdditions.h>
#include <graphics/HXUILabelAdditions.h>

#include <ui/Painter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

bool near(UI::Color const& a, UI::Color const& b)
{
    return std::abs(a.red - b.red) < 0.03 && std::abs(a.green - b.green) < 0.03 && std::abs(a.blue - b.blue) < 0.03;
}

TEST(HXUILabelAdditions, HeightOfWrappedText)
{
    UI::Label label({ 0, 0, 120, 20 });
    EXPECT_EQ(HXUILabelAdditions::contentHeight(label), 0);
    label.setFont(UI::Font::systemFont(14));
    label.setText("one");
    float line = HXUILabelAdditions::contentHeight(label);
    EXPECT_GT(line, 10);
    EXPECT_LT(line, 25);
    label.setText("Breathe in slowly and let the shoulders fall away from the ears");
    float wrapped = HXUILabelAdditions::contentHeight(label);
    EXPECT_GE(wrapped, 3 * line - 1);
    // A wider measure needs fewer lines; the frame's own width is what contentHeight uses.
    EXPECT_LT(HXUILabelAdditions::contentHeightForWidth(label, 1000), wrapped);
    EXPECT_NEAR(HXUILabelAdditions::contentHeightForWidth(label, 1000), line, 1);
    // Never more than 2000 points: whole lines up to that limit.
    std::string longText;
    for (int i = 0; i < 400; ++i)
        longText += "word word word word ";
    label.setText(longText);
    float capped = HXUILabelAdditions::contentHeightForWidth(label, 50);
    EXPECT_LE(capped, 2000);
    EXPECT_GT(capped, 2000 - line);
}

TEST(HXUIImageAdditions, ResizeFillsTheTargetAndCutsTheOverflow)
{
    // 400 x 200: a red quarter, a green half, a blue quarter.
    auto source = UI::Painter::renderImage({ 400, 200 }, 1, [](UI::Painter& p) {
        p.fillRect({ 0, 0, 100, 200 }, UI::Color::rgb(1, 0, 0));
        p.fillRect({ 100, 0, 200, 200 }, UI::Color::rgb(0, 1, 0));
        p.fillRect({ 300, 0, 100, 200 }, UI::Color::rgb(0, 0, 1));
    });
    auto square = HXUIImageAdditions::resizeToSize(*source, 100, 100);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->pixelWidth(), 100);
    EXPECT_EQ(square->pixelHeight(), 100);
    EXPECT_EQ(square->scale(), 1);
    // Drawn 200 x 100 at x = -50: only the middle half survives.
    EXPECT_TRUE(near(square->pixel(2, 50), UI::Color::rgb(0, 1, 0)));
    EXPECT_TRUE(near(square->pixel(97, 50), UI::Color::rgb(0, 1, 0)));

    // A tall target: the height fills it (drawn 600 x 300), so again only green shows.
    auto tall = HXUIImageAdditions::resizeToSize(*source, 100.7f, 300);
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->pixelWidth(), 100);
    EXPECT_EQ(tall->pixelHeight(), 300);
    EXPECT_TRUE(near(tall->pixel(2, 150), UI::Color::rgb(0, 1, 0)));
    EXPECT_TRUE(near(tall->pixel(97, 150), UI::Color::rgb(0, 1, 0)));

    // A wider target: the width fills it (drawn 400 x 200 at y = -50), all three bands show.
    auto wide = HXUIImageAdditions::resizeToSize(*source, 400, 100);
    ASSERT_TRUE(wide);
    EXPECT_TRUE(near(wide->pixel(50, 50), UI::Color::rgb(1, 0, 0)));
    EXPECT_TRUE(near(wide->pixel(350, 50), UI::Color::rgb(0, 0, 1)));

    EXPECT_EQ(HXUIImageAdditions::resizeToSize(*source, 0, 100), nullptr);
    EXPECT_EQ(HXUIImageAdditions::resizeToSize(*source, 0.5f, 100), nullptr);
}

}
