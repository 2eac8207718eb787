// Where a popover goes when no arrow is permitted: over the middle of its target, inside the area.
#include <ui/PopoverController.h>

#include <gtest/gtest.h>

namespace {

// Places boxes with no arrow direction permitted and checks that each stays inside the area, then
// that one with room to spare shares the area's centre.
TEST(PopoverPlacementTest, WithoutAnArrowTheBoxIsCentredOnItsTargetInsideTheArea)
{
    UI::Rect area { 0, 20, 1024, 748 };
    struct Case {
        UI::Rect target;
        UI::Size size;
    };
    // Centred on (950, 730), the second box would reach 1110 across and 962 down, past 1024 and
    // 768, so it must shift; the third is taller than the area and must shrink.
    for (auto const& test : { Case { { 0, 20, 1024, 748 }, { 320, 464 } }, Case { { 900, 700, 100, 60 }, { 320, 464 } },
             Case { { 0, 20, 1024, 748 }, { 320, 2000 } } }) {
        auto placement = UI::placePopover(test.size, test.target, 0, area);
        EXPECT_EQ(placement.direction, UI::PopoverArrowDirectionUnknown);
        EXPECT_GE(placement.box.minX(), area.minX());
        EXPECT_GE(placement.box.minY(), area.minY());
        EXPECT_LE(placement.box.maxX(), area.maxX());
        EXPECT_LE(placement.box.maxY(), area.maxY());
        EXPECT_GT(placement.box.height(), 0);
    }
    auto centred = UI::placePopover({ 320, 464 }, area, 0, area);
    EXPECT_DOUBLE_EQ(centred.box.midX(), area.midX());
    EXPECT_DOUBLE_EQ(centred.box.midY(), area.midY());
}

}
