// The trim step's model and timeline: what the handles may reach and how a drag moves them.
#include "UITestSupport.h"

#include <ui/MovieTrimView.h>
#include <ui/TrimRange.h>

#include <cmath>
#include <limits>

namespace {

// Each handle stays within the film and the two stay at least the minimum length apart (the whole
// film when it is shorter); a time that is not a number moves nothing.
TEST(TrimRange, HandlesStayInsideTheFilmAndApartByTheMinimum)
{
    double const nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    struct Move {
        bool start;
        double to;
        double expectedStart;
        double expectedEnd;
    };
    struct Case {
        char const* what;
        double duration;
        double expectedDuration;
        std::vector<Move> moves;
    };
    Case const cases[] = {
        { "a ten-second film", 10, 10,
            {
                { true, 2, 2, 10 },
                { false, 8, 2, 8 },
                { true, 7.5, 7, 8 },
                { false, 7.2, 7, 8 },
                { true, -3, 0, 8 },
                { false, 100, 0, 10 },
                { true, nan, 0, 10 },
                { false, -inf, 0, 1 },
                { true, inf, 0, 1 },
                { false, inf, 0, 10 },
            } },
        { "a film shorter than the minimum", 0.6, 0.6, { { true, 0.3, 0, 0.6 }, { false, 0.1, 0, 0.6 } } },
        { "no length", nan, 0, { { true, 1, 0, 0 }, { false, 1, 0, 0 } } },
        { "a negative length", -4, 0, { { false, 2, 0, 0 } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        UI::TrimRange range(c.duration);
        EXPECT_EQ(range.duration(), c.expectedDuration);
        EXPECT_TRUE(range.isWhole());
        for (auto const& move : c.moves) {
            SCOPED_TRACE(std::string(move.start ? "start to " : "end to ") + std::to_string(move.to));
            move.start ? range.setStart(move.to) : range.setEnd(move.to);
            EXPECT_DOUBLE_EQ(range.start(), move.expectedStart);
            EXPECT_DOUBLE_EQ(range.end(), move.expectedEnd);
            EXPECT_EQ(range.isWhole(), move.expectedStart == 0 && move.expectedEnd == c.expectedDuration);
            EXPECT_GE(range.length(), range.minimumLength() - 1e-12);
        }
    }
}

// A drag that starts on a handle moves it and no further than the range allows; the handle does not
// jump to the touch; a drag elsewhere moves nothing. Each step is told, and the drag's end once.
TEST_F(ScreenTest, MovieTrimViewHandlesFollowTheirDrags)
{
    auto timeline = std::make_shared<UI::MovieTrimView>(UI::Rect { 100, 300, 420, 52 });
    root->addSubview(timeline);
    timeline->setRange(UI::TrimRange(10));
    std::vector<std::string> heard;
    timeline->onChange = [&](UI::MovieTrimView::Handle handle) { heard.push_back(handle == UI::MovieTrimView::Handle::Start ? "start" : "end"); };
    timeline->onChangeEnded = [&](UI::MovieTrimView::Handle handle) { heard.push_back(handle == UI::MovieTrimView::Handle::Start ? "start ended" : "end ended"); };
    // Where a time lies, in the window.
    auto at = [&](double seconds, double offset = 0) { return timeline->convertPoint({ timeline->xForTime(seconds) + offset, 26 }, nullptr); };
    double const handle = UI::MovieTrimView::HandleWidth / 2;

    driver.drag(at(0, -handle), at(2, -handle));
    EXPECT_NEAR(timeline->range().start(), 2, 0.01);
    EXPECT_EQ(timeline->range().end(), 10);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "start");
    EXPECT_EQ(heard.back(), "start ended");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "start ended"), 1);

    // Held off its middle, the end handle keeps that grip; pulled past the start it stops a minimum away.
    heard.clear();
    driver.drag(at(10, handle + 6), at(7, handle + 6));
    EXPECT_NEAR(timeline->range().end(), 7, 0.01);
    driver.drag(at(7, handle), at(0, 0));
    EXPECT_DOUBLE_EQ(timeline->range().end(), timeline->range().start() + 1);
    EXPECT_EQ(heard.back(), "end ended");

    // Far from both handles nothing moves and nothing is told.
    heard.clear();
    timeline->setRange(UI::TrimRange(10));
    driver.drag(at(5), at(8));
    EXPECT_TRUE(timeline->range().isWhole());
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(timeline->draggedHandle(), UI::MovieTrimView::Handle::None);

    timeline->setRange(UI::TrimRange(10));
    driver.drag(at(0, -handle), at(3, -handle));
    driver.drag(at(10, handle), at(6, handle));
    timeline->setPosition(4.5);
    EXPECT_NE(timeline->describe().find("trim={3.0, 6.0 of 10.0}"), std::string::npos) << timeline->describe();
    EXPECT_TRUE(driver.savePNG(screenshotPath("movie-trim-view.png")));
}

}
