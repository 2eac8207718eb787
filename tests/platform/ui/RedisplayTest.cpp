// What the window host draws again after a change: only where views changed how they look, or the
// whole window once anything moved, came or went.

#include "UITestSupport.h"

#include <ui/Button.h>
#include <ui/Image.h>
#include <ui/Label.h>
#include <ui/Painter.h>
#include <ui/TextField.h>
#include <ui/Window.h>

namespace {

class RedisplayTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        label = std::make_shared<UI::Label>(UI::Rect { 100, 50, 200, 30 });
        root->addSubview(label);
        field = std::make_shared<UI::TextField>(UI::Rect { 100, 100, 200, 31 });
        root->addSubview(field);
        button = UI::Button::buttonWithType(UI::Button::Type::RoundedRect);
        button->setFrame({ 100, 200, 120, 44 });
        button->setTitle("Send");
        root->addSubview(button);
        UI::Application::shared().window().layoutIfNeeded();
        UI::View::takeRedisplay();
    }
    static std::vector<UI::View*> listed(UI::View::Redisplay const& redisplay)
    {
        std::vector<UI::View*> views;
        for (auto const& view : redisplay.views)
            views.push_back(view.lock().get());
        return views;
    }
    std::shared_ptr<UI::Label> label;
    std::shared_ptr<UI::TextField> field;
    std::shared_ptr<UI::Button> button;
};

TEST_F(RedisplayTest, OnlyTheViewsThatChangedHowTheyLookAreDrawnAgain)
{
    struct Case {
        char const* what;
        std::function<void()> change;
        bool everything;
        std::vector<UI::View*> views;
    };
    Case const cases[] = {
        { "nothing", [] {}, false, {} },
        { "a text", [&] { label->setText("Hello"); }, false, { label.get() } },
        { "typing, twice in one field", [&] { field->setText("a"), field->setText("ab"); }, false, { field.get() } },
        // The button and the title and picture it shows.
        { "a button held down", [&] { button->setHighlighted(true); }, false, { button.get(), &button->titleLabel(), &button->imageView() } },
        { "a colour and a hidden view", [&] { label->setBackgroundColor(UI::Color::black()), field->setHidden(true); }, false,
            { label.get(), field.get() } },
        { "a view moved", [&] { label->setFrame({ 100, 60, 200, 30 }); }, true, {} },
        { "a view added", [&] { root->addSubview(std::make_shared<UI::View>(UI::Rect { 0, 0, 10, 10 })); }, true, {} },
        { "a view removed", [&] { label->removeFromSuperview(); }, true, {} },
        { "a text, then a view moved", [&] { field->setText("x"), button->setFrame({ 90, 200, 120, 44 }); }, true, {} },
        { "a change from outside the views", [] { UI::View::noteChange(); }, true, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t before = UI::View::changeCount();
        c.change();
        auto redisplay = UI::View::takeRedisplay();
        EXPECT_EQ(redisplay.everything, c.everything);
        EXPECT_EQ(listed(redisplay), c.views);
        EXPECT_EQ(UI::View::changeCount() != before, c.everything || !c.views.empty());
        // Taken, the changes are gone.
        EXPECT_FALSE(UI::View::takeRedisplay().everything);
    }
    // Many views changed at once are the whole window.
    std::vector<std::shared_ptr<UI::Label>> labels;
    for (int i = 0; i < 40; ++i) {
        labels.push_back(std::make_shared<UI::Label>(UI::Rect { 10, 10.0 + i * 10, 50, 10 }));
        root->addSubview(labels.back());
    }
    UI::View::takeRedisplay();
    for (auto const& each : labels)
        each->setText("changed");
    EXPECT_TRUE(UI::View::takeRedisplay().everything);
}

TEST_F(RedisplayTest, AViewDrawsWithinItsFrameAndMarginAndItsSubviewsWithinTheirs)
{
    double m = UI::View::RedisplayMargin;
    // In the window's coordinates: the screen's view lies below the status bar.
    auto inWindow = [&](UI::Rect rect) { return root->convertRect(rect, nullptr).insetBy(-m, -m); };
    EXPECT_EQ(label->drawnRect(), inWindow({ 100, 50, 200, 30 }));
    // A subview reaching out of its superview widens where the superview draws, unless it clips.
    auto box = std::make_shared<UI::View>(UI::Rect { 400, 400, 100, 100 });
    auto out = std::make_shared<UI::View>(UI::Rect { 80, -20, 50, 30 });
    box->addSubview(out);
    root->addSubview(box);
    EXPECT_EQ(box->drawnRect(), inWindow({ 400, 380, 130, 120 }));
    box->setClipsToBounds(true);
    EXPECT_EQ(box->drawnRect(), inWindow({ 400, 400, 100, 100 }));
    // A subview of a clipping view draws only inside it, margin and all: a view along its edge
    // changes nothing beyond it, and one out of it nothing at all.
    EXPECT_EQ(out->drawnRect(), root->convertRect({ 400 + 80 - m, 400, 20 + m, 10 + m }, nullptr));
    out->setFrame({ 120, 0, 50, 30 });
    EXPECT_TRUE(out->drawnRect().isEmpty());
    // A turned view draws within the box around it.
    auto turned = std::make_shared<UI::View>(UI::Rect { 600, 100, 100, 100 });
    root->addSubview(turned);
    turned->setRotation(M_PI / 4);
    auto drawn = turned->drawnRect();
    auto centre = root->convertPoint({ 650, 150 }, nullptr);
    double half = 50 * std::sqrt(2.0) + m;
    EXPECT_NEAR(drawn.minX(), centre.x - half, 1e-6);
    EXPECT_NEAR(drawn.maxY(), centre.y + half, 1e-6);
}

}

namespace {

// Views below an opaque view that fills what is drawn are not drawn; anything that lets them show
// (a part drawn outside it, a see-through or rounded or hidden overlay) draws them, and the picture
// is the one drawing everything makes.
TEST(OpaqueCoverTest, ViewsBelowAnOpaqueViewFillingWhatIsDrawnAreLeftOut)
{
    auto box = std::make_shared<UI::View>(UI::Rect { 0, 0, 200, 100 });
    box->setBackgroundColor(UI::Color::rgb255(200, 0, 0));
    int drawn = 0;
    auto below = std::make_shared<UI::View>(UI::Rect { 10, 10, 180, 80 });
    below->setBackgroundColor(UI::Color::rgb255(0, 200, 0));
    below->drawHook = [&](UI::View&, UI::Painter&) { ++drawn; };
    box->addSubview(below);
    // Inside where the cover fills, though what is drawn may reach past the cover.
    int insideDrawn = 0;
    auto inside = std::make_shared<UI::View>(UI::Rect { 20, 30, 40, 40 });
    inside->setBackgroundColor(UI::Color::rgb255(200, 200, 0));
    inside->drawHook = [&](UI::View&, UI::Painter&) { ++insideDrawn; };
    box->addSubview(inside);
    auto cover = std::make_shared<UI::View>(UI::Rect { 0, 0, 120, 100 });
    cover->setBackgroundColor(UI::Color::rgb255(0, 0, 200));
    box->addSubview(cover);
    auto on = std::make_shared<UI::Label>(UI::Rect { 20, 20, 60, 20 });
    on->setText("On top");
    cover->addSubview(on);

    struct Case {
        char const* what;
        std::function<void()> change;
        UI::Rect clip;
        bool belowDrawn;
        bool insideDrawn;
    };
    Case const cases[] = {
        { "within the cover", [] {}, { 0, 0, 120, 100 }, false, false },
        { "reaching past it", [] {}, { 0, 0, 121, 100 }, true, false },
        { "short of the edge by less than a pixel", [&] { cover->setFrame({ 0, 0, 120.4, 100 }); }, { 0, 0, 121, 100 }, true, false },
        { "see-through", [&] { cover->setFrame({ 0, 0, 120, 100 }), cover->setAlpha(0.5); }, { 0, 0, 100, 100 }, true, true },
        { "a see-through colour", [&] { cover->setAlpha(1), cover->setBackgroundColor(UI::Color::rgb255(0, 0, 200, 0.9)); }, { 0, 0, 100, 100 },
            true, true },
        { "rounded", [&] { cover->setBackgroundColor(UI::Color::rgb255(0, 0, 200)), cover->setCornerRadius(8); }, { 0, 0, 100, 100 }, true, true },
        { "hidden", [&] { cover->setCornerRadius(0), cover->setHidden(true); }, { 0, 0, 100, 100 }, true, true },
        { "shown again", [&] { cover->setHidden(false); }, { 10, 10, 50, 50 }, false, false },
        // Its edge pixels are drawn in part, over what lay there.
        { "a clip between pixels", [] {}, { 0.5, 0, 100, 100 }, true, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        auto draw = [&](bool cull) {
            return UI::Painter::renderImage(box->frame().size, 1, [&](UI::Painter& painter) {
                painter.clipTo(c.clip);
                if (cull) {
                    box->drawHierarchy(painter);
                    return;
                }
                // Everything, each view on its own, as the pixels must come out.
                cover->removeFromSuperview();
                box->drawHierarchy(painter);
                box->addSubview(cover);
                painter.translate(box->frame().x(), box->frame().y());
                cover->drawHierarchy(painter);
            });
        };
        drawn = 0;
        insideDrawn = 0;
        auto culled = draw(true);
        EXPECT_EQ(drawn > 0, c.belowDrawn);
        EXPECT_EQ(insideDrawn > 0, c.insideDrawn);
        auto whole = draw(false);
        for (int y = 0; y < 100; y += 3) {
            for (int x = 0; x < 200; x += 3)
                ASSERT_EQ(culled->pixel(x, y), whole->pixel(x, y)) << x << "," << y;
        }
    }
}

}
