// Views turned about their centre: the frame is the turned box, the bounds keep the content's own
// size, and drawing, touches and conversions all follow the turn.
#include "UITestSupport.h"

#include <ui/Label.h>
#include <ui/ViewController.h>
#include <ui/Window.h>

#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

bool near(UI::Point a, UI::Point b)
{
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9;
}

bool near(UI::Rect a, UI::Rect b)
{
    return near(a.origin, b.origin) && std::abs(a.width() - b.width()) < 1e-9 && std::abs(a.height() - b.height()) < 1e-9;
}

TEST(ViewRotation, FrameIsTheTurnedBoxAndTheBoundsCornerFollowsTheTurn)
{
    struct Case {
        char const* what;
        double angle;
        UI::Rect frame;
        UI::Point boundsOriginInParent;
    };
    // A 40 x 20 view centred on (120, 110).
    Case const cases[] = {
        { "no turn", 0, { 100, 100, 40, 20 }, { 100, 100 } },
        { "a quarter turn counter-clockwise reads upwards", -Pi / 2, { 110, 90, 20, 40 }, { 110, 130 } },
        { "a quarter turn clockwise reads downwards", Pi / 2, { 110, 90, 20, 40 }, { 130, 90 } },
        { "a half turn", Pi, { 100, 100, 40, 20 }, { 140, 120 } },
        { "a slight tilt keeps the frame", 0.1, { 100, 100, 40, 20 }, { 100 + 20 - 20 * std::cos(0.1) + 10 * std::sin(0.1), 110 - 20 * std::sin(0.1) - 10 * std::cos(0.1) } },
    };
    for (auto const& c : cases) {
        auto parent = std::make_shared<UI::View>(UI::Rect { 0, 0, 300, 300 });
        auto view = std::make_shared<UI::View>(UI::Rect { 100, 100, 40, 20 });
        // Marks the bounds' first corner, where text starts.
        auto corner = std::make_shared<UI::View>(UI::Rect { 0, 0, 4, 4 });
        view->addSubview(corner);
        parent->addSubview(view);
        view->setRotation(c.angle);

        EXPECT_TRUE(near(view->frame(), c.frame)) << c.what << ": " << UI::toString(view->frame());
        EXPECT_EQ(view->bounds(), (UI::Rect { 0, 0, 40, 20 })) << c.what;
        EXPECT_TRUE(near(view->center(), { 120, 110 })) << c.what;
        UI::Point mapped = view->convertPoint({ 0, 0 }, parent.get());
        EXPECT_TRUE(near(mapped, c.boundsOriginInParent)) << c.what << ": " << UI::toString(mapped);
        EXPECT_TRUE(near(view->convertPointFrom(mapped, parent.get()), { 0, 0 })) << c.what;
        // A touch just inside that corner, seen from the parent, lands on the marker.
        UI::Point inside = view->convertPoint({ 1, 1 }, parent.get());
        EXPECT_EQ(parent->hitTest(inside), corner.get()) << c.what;
    }
}

TEST(ViewRotation, TurnedViewLaysItsContentOutAlongItsLongSide)
{
    auto parent = std::make_shared<UI::View>(UI::Rect { 0, 0, 300, 300 });
    auto column = std::make_shared<UI::View>(UI::Rect { 0, 0, 30, 70 });
    auto band = std::make_shared<UI::View>(UI::Rect { 0, 0, 30, 10 });
    band->setAutoresizingMask(UI::View::FlexibleWidth);
    column->addSubview(band);
    parent->addSubview(column);
    column->setRotation(-Pi / 2);
    EXPECT_TRUE(near(column->frame(), { -20, 20, 70, 30 }));

    // Setting the frame of a turned view sets its bounds to the frame's size turned back.
    column->setFrame({ 0, 0, 22, 168 });
    EXPECT_EQ(column->bounds().size, (UI::Size { 168, 22 }));
    EXPECT_EQ(band->frame().size, (UI::Size { 168, 10 })) << "children resize with the bounds, not the frame";
    // The band, at the top of the bounds, is the column's left edge on screen.
    EXPECT_TRUE(near(column->convertRect(band->frame(), parent.get()), { 0, 0, 10, 168 }));

    column->setBounds({ 0, 0, 100, 22 });
    EXPECT_TRUE(near(column->frame(), { 0, 34, 22, 100 })) << "the centre stays";
    EXPECT_NE(column->describe().find("rotation=-90"), std::string::npos);

    column->setRotation(0);
    EXPECT_TRUE(near(column->frame(), { -39, 73, 100, 22 }));
    EXPECT_EQ(column->bounds().size, (UI::Size { 100, 22 }));
}

TEST_F(UITest, TurnedViewIsDrawnTurned)
{
    auto controller = std::make_shared<UI::ViewController>();
    UI::Application::shared().setRootViewController(controller);
    auto canvas = std::make_shared<UI::View>(UI::Rect { 0, 0, 100, 100 });
    canvas->setBackgroundColor(UI::Color::white());
    // A 100 x 20 strip turned upright: its red start should end up at the bottom of the column.
    auto strip = std::make_shared<UI::View>(UI::Rect { 0, 40, 100, 20 });
    strip->setBackgroundColor(UI::Color::blue_());
    auto start = std::make_shared<UI::View>(UI::Rect { 0, 0, 20, 20 });
    start->setBackgroundColor(UI::Color::red_());
    strip->addSubview(start);
    auto label = std::make_shared<UI::Label>(UI::Rect { 60, 0, 40, 20 });
    label->setBackgroundColor(UI::Color::clear());
    label->setFont(UI::Font::systemFont(12));
    label->setText("Up");
    strip->addSubview(label);
    canvas->addSubview(strip);
    strip->setRotation(-Pi / 2);
    controller->view()->addSubview(canvas);

    auto image = canvas->snapshotImage();
    ASSERT_TRUE(image);
    EXPECT_TRUE(near(image->pixel(50, 90), UI::Color::red_())) << "the start of the strip is at the bottom";
    EXPECT_TRUE(near(image->pixel(50, 70), UI::Color::blue_()));
    EXPECT_TRUE(near(image->pixel(50, 45), UI::Color::blue_()));
    EXPECT_TRUE(near(image->pixel(20, 50), UI::Color::white())) << "beside the column";
    EXPECT_TRUE(near(image->pixel(80, 50), UI::Color::white()));
    EXPECT_TRUE(driver.savePNG(screenshotPath("view-rotation.png")));
}

}
