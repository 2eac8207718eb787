// Pictures drawn in pieces and fills laid side by side, drawn at scales of no whole number (a window
// fitted into a laptop's screen draws at 0.965): where two pieces meet inside a device pixel, each
// covering part of it, the background showed through as a thin line. Every pixel inside them must
// be the picture's own colour.

#include <render/Renderer.h>

#include <ui/Button.h>
#include <ui/Image.h>
#include <ui/ImageCropView.h>
#include <ui/Painter.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

bool same(UI::Color const& a, UI::Color const& b)
{
    double const tolerance = 1.5 / 255;
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance && std::abs(a.blue - b.blue) <= tolerance
        && std::abs(a.alpha - b.alpha) <= tolerance;
}

// One colour all over, at the picture's scale, its caps as wide as button pictures have them.
UI::ImageRef plainButtonPicture(UI::Color const& colour, double scale)
{
    auto picture = UI::Painter::renderImage({ 21, 30 }, scale, [&](UI::Painter& p) { p.fillRect({ 0, 0, 21, 30 }, colour); });
    return picture->stretchableImage(10, 0);
}

// The pixels of the drawing, at the scale given, lying inside the rectangle (in the root's points,
// turned about its centre by the angle) by at least `inset` device pixels that differ from the
// colour; the first of them is described.
int pixelsNotOfColour(UI::Image const& drawn, double scale, UI::Rect rect, double angle, double inset, UI::Color const& colour, std::string& first)
{
    int wrong = 0;
    double cx = rect.midX(), cy = rect.midY(), cosine = std::cos(angle), sine = std::sin(angle);
    double halfWidth = rect.width() / 2 - inset / scale, halfHeight = rect.height() / 2 - inset / scale;
    for (int y = 0; y < drawn.pixelHeight(); ++y) {
        for (int x = 0; x < drawn.pixelWidth(); ++x) {
            // The pixel's centre, in the rectangle's own turned coordinates about its centre.
            double px = (x + 0.5) / scale - cx, py = (y + 0.5) / scale - cy;
            double u = px * cosine + py * sine, v = -px * sine + py * cosine;
            if (std::abs(u) > halfWidth || std::abs(v) > halfHeight)
                continue;
            auto pixel = drawn.pixel(x, y);
            if (same(pixel, colour))
                continue;
            if (wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(pixel.red) + " " + std::to_string(pixel.green) + " "
                    + std::to_string(pixel.blue) + " " + std::to_string(pixel.alpha);
        }
    }
    return wrong;
}

TEST(Seams, AStretchedButtonIsOneColourInsideAtEveryScale)
{
    auto colour = UI::Color::rgb(0.2, 0.4, 0.8);
    struct Case {
        double scale;
        double pictureScale;
        double angle;
    };
    Case const cases[] = {
        // A laptop's screen less its panel, windows the user made a little larger or smaller.
        { 0.965, 1, 0 },
        { 1.37, 1, 0 },
        { 1.5, 2, 0 },
        { 0.75, 2, 0 },
        { 2.25, 1, 0 },
        // A tile wobbling while its list is edited: turned by a small angle.
        { 0.965, 1, 0.04 },
        { 1.37, 2, -0.03 },
        // Turned on its side, as a title that runs up a list's edge.
        { 0.965, 1, -std::numbers::pi / 2 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + ", picture at " + std::to_string(c.pictureScale) + ", turned " + std::to_string(c.angle));
        auto root = std::make_shared<UI::View>(UI::Rect { 0, 0, 400, 120 });
        root->setBackgroundColor(UI::Color::white());
        // Edges between device pixels wherever they fall.
        UI::Rect frame { 20.3, 30.6, 143.7, 37.3 };
        auto button = UI::Button::buttonWithType(UI::Button::Type::Custom);
        button->setFrame(frame);
        button->setBackgroundImage(plainButtonPicture(colour, c.pictureScale), UI::Control::Normal);
        button->setRotation(c.angle);
        root->addSubview(button);
        auto drawn = Render::renderView(*root, c.scale);
        ASSERT_TRUE(drawn);
        std::string first;
        // A pixel along the outer edge may be partly the background; none inside.
        EXPECT_EQ(pixelsNotOfColour(*drawn, c.scale, frame, c.angle, 1.5, colour, first), 0) << first;
    }
}

// The crop step dims the picture outside its frame; the dimming's parts met along the lines of the
// frame's edges, which showed through to the picture's edges.
TEST(Seams, TheCropStepDimsThePictureEvenlyAtEveryScale)
{
    auto grey = UI::Color::rgb(0.6, 0.6, 0.6);
    auto picture = UI::Painter::renderImage({ 400, 300 }, 1, [&](UI::Painter& p) { p.fillRect({ 0, 0, 400, 300 }, grey); });
    for (double scale : { 0.965, 1.0, 1.37, 1.5 }) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        auto crop = std::make_shared<UI::ImageCropView>(UI::Rect { 0, 0, 333, 251 });
        crop->setImage(picture);
        crop->setCropRect({ 61.3, 47.9, 151.7, 151.7 });
        auto drawn = Render::renderView(*crop, scale);
        ASSERT_TRUE(drawn);
        UI::Rect shown = crop->imageRectInView(), kept = crop->cropRectInView();
        // The frame and its corners reach a few points beyond its edges.
        UI::Rect clearOfFrame = kept.insetBy(-4, -4);
        auto dimmed = UI::Color::rgb(0.6 * 0.45, 0.6 * 0.45, 0.6 * 0.45);
        int wrong = 0;
        std::string first;
        for (int y = 0; y < drawn->pixelHeight(); ++y) {
            for (int x = 0; x < drawn->pixelWidth(); ++x) {
                UI::Point centre { (x + 0.5) / scale, (y + 0.5) / scale };
                if (!shown.insetBy(1.5 / scale, 1.5 / scale).contains(centre) || clearOfFrame.contains(centre))
                    continue;
                auto pixel = drawn->pixel(x, y);
                if (same(pixel, dimmed))
                    continue;
                if (wrong++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(pixel.red);
            }
        }
        EXPECT_EQ(wrong, 0) << first;
        // Inside the frame the picture is not dimmed.
        EXPECT_TRUE(same(drawn->pixel(int(kept.midX() * scale), int(kept.midY() * scale)), grey));
    }
}

}
