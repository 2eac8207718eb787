// Alerts come on screen one at a time, in the order they were shown, each when the one before it has
// been answered; an alert like one that is up is dropped.

#include "UITestSupport.h"

#include <ui/AlertView.h>
#include <ui/Window.h>

#include <functional>

namespace {

class AlertQueueTest : public ScreenTest {
protected:
    // Writes what each alert's delegate hears, by the alert's title.
    struct Recorder final : UI::AlertViewDelegate {
        std::vector<std::string>* events { nullptr };
        std::function<void(UI::AlertView&)> onDismissed;
        void willPresentAlertView(UI::AlertView& alert) override { events->push_back(alert.title() + " presented"); }
        void clickedButtonAtIndex(UI::AlertView& alert, int index) override
        {
            events->push_back(alert.title() + " answered " + std::to_string(index));
        }
        void didDismissWithButtonIndex(UI::AlertView& alert, int) override
        {
            events->push_back(alert.title() + " dismissed");
            if (onDismissed)
                onDismissed(alert);
        }
    };

    std::shared_ptr<UI::AlertView> alert(std::string const& title, UI::AlertViewDelegate* delegate = nullptr, std::string message = "Message")
    {
        return std::make_shared<UI::AlertView>(title, std::move(message), delegate, "OK");
    }
    static std::vector<std::string> titles(std::vector<std::shared_ptr<UI::AlertView>> const& alerts)
    {
        std::vector<std::string> result;
        for (auto const& shown : alerts)
            result.push_back(shown->title());
        return result;
    }
    static std::vector<std::string> shown() { return titles(UI::Application::shared().visibleAlerts()); }
    static std::vector<std::string> waiting() { return titles(UI::Application::shared().waitingAlerts()); }
    // Taps the shown alert's only button where it is drawn.
    void tapOK()
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        auto* button = driver.find([&](UI::View& view) {
            return view.className() == "AlertButton" && view.isDescendantOf(alerts.front().get());
        });
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(driver.tap(button));
    }

    std::vector<std::string> events;
};

TEST_F(AlertQueueTest, AlertsComeOneAtATimeInTheOrderShown)
{
    Recorder first, second, third;
    first.events = second.events = third.events = &events;
    auto a = alert("A", &first), b = alert("B", &second), c = alert("C", &third), d = alert("D", &third);
    // The delegate of the first raises another as it goes: that one waits behind those already waiting.
    first.onDismissed = [&](UI::AlertView&) { d->show(); };
    a->show();
    b->show();
    c->show();
    EXPECT_EQ(shown(), (std::vector<std::string> { "A" }));
    EXPECT_EQ(waiting(), (std::vector<std::string> { "B", "C" }));
    EXPECT_EQ(events, (std::vector<std::string> { "A presented" }));
    // Only the shown one is in the window; the waiting ones count as up for their owners.
    EXPECT_TRUE(driver.isShown(*a));
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_TRUE(b->isVisible() && c->isVisible());

    events.clear();
    tapOK();
    EXPECT_EQ(events, (std::vector<std::string> { "A answered 0", "A dismissed", "B presented" }));
    EXPECT_EQ(shown(), (std::vector<std::string> { "B" }));
    EXPECT_EQ(waiting(), (std::vector<std::string> { "C", "D" }));
    EXPECT_TRUE(driver.isShown(*b));

    // One dismissed while it waits goes without coming on screen; the shown one stays.
    events.clear();
    c->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(events, (std::vector<std::string> { "C dismissed" }));
    EXPECT_FALSE(c->isVisible());
    EXPECT_EQ(shown(), (std::vector<std::string> { "B" }));
    EXPECT_EQ(waiting(), (std::vector<std::string> { "D" }));

    // Escape answers the shown alert only.
    events.clear();
    ASSERT_TRUE(driver.pressEscape());
    EXPECT_EQ(events, (std::vector<std::string> { "B answered 0", "B dismissed", "D presented" }));
    tapOK();
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(waiting().empty());
}

TEST_F(AlertQueueTest, AnAlertLikeOneThatIsUpIsDropped)
{
    Recorder one, other;
    one.events = other.events = &events;
    auto up = alert("Store", &one, "Could not be reached.");
    up->setTag(1);
    up->show();
    auto waits = alert("Hint", nullptr, "Tap a day.");
    waits->show();
    struct Case {
        char const* what;
        std::string title;
        std::string message;
        UI::AlertViewDelegate* delegate;
        int tag;
        bool kept;
    } const cases[] = {
        { "the shown one again", "Store", "Could not be reached.", &one, 1, false },
        { "the waiting one again", "Hint", "Tap a day.", nullptr, 0, false },
        { "another message", "Store", "Try later.", &one, 1, true },
        { "another tag", "Store", "Could not be reached.", &one, 2, true },
        { "another delegate", "Store", "Could not be reached.", &other, 1, true },
    };
    size_t expectedWaiting = 1;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto repeat = alert(c.title, c.delegate, c.message);
        repeat->setTag(c.tag);
        repeat->show();
        EXPECT_EQ(repeat->isVisible(), c.kept);
        expectedWaiting += c.kept ? 1 : 0;
        EXPECT_EQ(UI::Application::shared().waitingAlerts().size(), expectedWaiting);
        EXPECT_EQ(shown(), (std::vector<std::string> { "Store" }));
    }
    EXPECT_EQ(events, std::vector<std::string> { "Store presented" });

    // Answered, an alert may come again.
    UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
    auto link = alert("The page could not be opened.");
    link->show();
    // A link tapped ten times while it fails: one alert to close.
    for (int tap = 0; tap < 9; ++tap)
        alert("The page could not be opened.")->show();
    EXPECT_EQ(shown().size(), 1u);
    EXPECT_TRUE(waiting().empty());
    tapOK();
    EXPECT_TRUE(shown().empty());
    alert("The page could not be opened.")->show();
    EXPECT_EQ(shown().size(), 1u);
}

}
