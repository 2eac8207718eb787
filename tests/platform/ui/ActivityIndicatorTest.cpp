// A spinner turns while it animates and can be seen, drawing again only its own rect; stopped,
// hidden (itself or a view around it), covered or off the window, it asks for no timer and no frame.

#include "UITestSupport.h"

#include <ui/ActivityIndicator.h>
#include <ui/Painter.h>
#include <ui/Window.h>

namespace {

class ActivityIndicatorTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        panel = std::make_shared<UI::View>(UI::Rect { 100, 100, 200, 200 });
        root->addSubview(panel);
        spinner = std::make_shared<UI::ActivityIndicator>(UI::ActivityIndicator::Style::Gray);
        spinner->setFrame({ 90, 90, 20, 20 });
        panel->addSubview(spinner);
        UI::Application::shared().window().layoutIfNeeded();
        drawWindow();
        UI::View::takeRedisplay();
        idleTimers = Foundation::RunLoop::main().pendingTimerCount();
    }

    // As the window host draws: the whole window, or what changed.
    void drawWindow()
    {
        auto& window = UI::Application::shared().window();
        UI::Painter::renderImage(window.bounds().size, 1, [&](UI::Painter& painter) { window.drawHierarchy(painter); });
    }

    // A second of the clock, the window drawn after each change as the window host would; the
    // steps taken, and whether anything but the spinner's rect was asked for.
    struct Second {
        int steps { 0 };
        // In the second half, by when a step asked for before a change has come.
        int lateSteps { 0 };
        bool onlyItsRect { true };
    };
    Second runASecond()
    {
        Second second;
        auto& loop = Foundation::RunLoop::main();
        for (int tick = 0; tick < 24; ++tick) {
            int before = spinner->step();
            loop.advance(UI::ActivityIndicator::StepInterval / 2);
            auto redisplay = UI::View::takeRedisplay();
            if (redisplay.everything || !redisplay.views.empty()) {
                second.onlyItsRect = second.onlyItsRect && !redisplay.everything && redisplay.views.size() == 1
                    && redisplay.views[0].lock() == spinner;
                drawWindow();
            }
            int steps = (spinner->step() - before + UI::ActivityIndicator::Spokes) % UI::ActivityIndicator::Spokes;
            second.steps += steps;
            if (tick >= 12)
                second.lateSteps += steps;
        }
        return second;
    }

    std::shared_ptr<UI::View> panel;
    std::shared_ptr<UI::ActivityIndicator> spinner;
    size_t idleTimers { 0 };
};

TEST_F(ActivityIndicatorTest, TurnsOnlyWhileItAnimatesAndCanBeSeen)
{
    auto cover = std::make_shared<UI::View>(UI::Rect { 150, 150, 100, 100 });
    cover->setBackgroundColor(UI::Color::black());
    struct Case {
        char const* what;
        std::function<void()> change;
        bool turns;
        // Covered, it is not drawn, but nothing tells it so: the step asked for before comes, and
        // its drawing asks for none after it.
        bool oneStepToSettle { false };
    };
    Case const cases[] = {
        { "stopped", [] {}, false },
        { "started", [&] { spinner->startAnimating(); }, true },
        { "hidden", [&] { spinner->setHidden(true); }, false },
        { "shown again", [&] { spinner->setHidden(false); }, true },
        { "in a hidden panel", [&] { panel->setHidden(true); }, false },
        { "the panel shown again", [&] { panel->setHidden(false); }, true },
        { "in a see-through panel", [&] { panel->setAlpha(0); }, false },
        { "the panel seen again", [&] { panel->setAlpha(1); }, true },
        { "under an opaque view", [&] { root->addSubview(cover); }, false, true },
        { "uncovered", [&] { cover->removeFromSuperview(); }, true },
        { "off the window", [&] { panel->setFrame({ -400, 100, 200, 200 }); }, false },
        { "back on it", [&] { panel->setFrame({ 100, 100, 200, 200 }); }, true },
        { "out of the window", [&] { panel->removeFromSuperview(); }, false },
        { "in it again", [&] { root->addSubview(panel); }, true },
        { "stopped and still shown", [&] { spinner->setHidesWhenStopped(false), spinner->stopAnimating(); }, false },
        { "started again", [&] { spinner->startAnimating(); }, true },
    };
    auto& loop = Foundation::RunLoop::main();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        drawWindow();
        UI::View::takeRedisplay();
        auto second = runASecond();
        if (c.turns) {
            // About twelve steps a second, each drawn again as soon as it is taken.
            EXPECT_GE(second.steps, 10);
            EXPECT_LE(second.steps, 12);
            EXPECT_TRUE(second.onlyItsRect);
        } else {
            EXPECT_EQ(second.steps, c.oneStepToSettle ? 1 : 0);
            EXPECT_EQ(second.lateSteps, 0);
            // The step asked for before the change finds it unseen and asks for nothing more.
            EXPECT_EQ(loop.pendingTimerCount(), idleTimers);
        }
    }
}

// A spinner let go while it turns leaves no timer behind.
TEST_F(ActivityIndicatorTest, ASpinnerLetGoLeavesNoTimer)
{
    spinner->startAnimating();
    drawWindow();
    EXPECT_EQ(Foundation::RunLoop::main().pendingTimerCount(), idleTimers + 1);
    spinner->removeFromSuperview();
    spinner.reset();
    EXPECT_EQ(Foundation::RunLoop::main().pendingTimerCount(), idleTimers);
}

}
