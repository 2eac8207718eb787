// A scroll view's offset stays within its content whatever changes: the view's size (a turn), the
// content's size or the insets; an offset within range is left where it is.

#include "UITestSupport.h"

#include <ui/ScrollView.h>

#include <functional>
#include <memory>

namespace {

using ScrollOffsetTest = ScreenTest;

// Counts the scroll callbacks. The test asks only whether there were any, as one change may move
// the offset in more than one step.
struct Listener final : UI::ScrollViewDelegate {
    void scrollViewDidScroll(UI::ScrollView&) override { ++scrolls; }
    int scrolls { 0 };
};

TEST_F(ScrollOffsetTest, TheOffsetStaysWithinTheContent)
{
    struct Case {
        char const* what;
        UI::Point offset;
        std::function<void(UI::ScrollView&)> change;
        UI::Point expected;
    };
    // A 300 x 200 view over 1000 x 800 of content.
    Case const cases[] = {
        { "a turn makes the row a list as wide as the view", { 144, 0 },
            [](UI::ScrollView& s) {
                // With the old content 144 is still in range (1000 - 340 = 660); the new content
                // width then leaves no room to scroll, and x becomes 0.
                s.setFrame({ 0, 0, 340, 600 });
                s.setContentSize({ 340, 2000 });
            },
            { 0, 0 } },
        { "the content set first, then the view's size", { 144, 0 },
            [](UI::ScrollView& s) {
                // In this order the range shrinks twice: to 340 - 300 = 40, then to 0 with the
                // wider view.
                s.setContentSize({ 340, 2000 });
                s.setFrame({ 0, 0, 340, 600 });
            },
            { 0, 0 } },
        { "a wider view keeps what it can", { 650, 0 }, [](UI::ScrollView& s) { s.setFrame({ 0, 0, 500, 200 }); }, { 500, 0 } },
        { "a shorter content", { 0, 550 }, [](UI::ScrollView& s) { s.setContentSize({ 1000, 500 }); }, { 0, 300 } },
        { "a bottom inset taken away", { 0, 650 },
            [](UI::ScrollView& s) {
                s.setContentInset({ 0, 0, 50, 0 });
                // Set again because the inset has just stretched the range to 800 + 50 - 200 =
                // 650. Without it the range ends at 600.
                s.setContentOffset({ 0, 650 });
                s.setContentInset({});
            },
            { 0, 600 } },
        { "an offset within the new range stays", { 100, 100 },
            [](UI::ScrollView& s) {
                // The range ends at 900 - 200 = 700 across and 700 - 300 = 400 down, so 100, 100
                // stays.
                s.setFrame({ 0, 0, 200, 300 });
                s.setContentSize({ 900, 700 });
            },
            { 100, 100 } },
        { "content smaller than the view", { 300, 300 }, [](UI::ScrollView& s) { s.setContentSize({ 100, 100 }); }, { 0, 0 } },
    };
    for (auto const& c : cases) {
        auto scroll = std::make_shared<UI::ScrollView>(UI::Rect { 0, 0, 300, 200 });
        scroll->setContentSize({ 1000, 800 });
        root->addSubview(scroll);
        scroll->setContentOffset(c.offset);
        Listener listener;
        // Attached after the starting offset is set, so that move is not counted.
        scroll->setDelegate(&listener);
        c.change(*scroll);
        EXPECT_EQ(scroll->contentOffset(), c.expected) << c.what;
        bool moved = !(c.expected == c.offset);
        EXPECT_EQ(listener.scrolls > 0, moved) << c.what << ": the delegate hears the offset move, and only then";
        // The listener lives on this pass's stack, so the view lets go of it first.
        scroll->setDelegate(nullptr);
        scroll->removeFromSuperview();
    }
}

}
