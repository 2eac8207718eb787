// The switch row of the option screens: a flip by the user sounds the tap and tells the delegate once;
// setting the switch from code tells nobody.
#include <users/SwitchableCell.h>
#include <users/SwitchableCellDelegate.h>

#include <screens/TapSoundPlayer.h>

#include <gtest/gtest.h>

namespace {

struct CountingTaps : TapSoundPlayer {
    void playTap() override { ++taps; }
    int taps { 0 };
};

struct RecordingDelegate : SwitchableCellDelegate {
    void valueChangedForCell(SwitchableCell& cell) override { seen.push_back(cell.isOn()); }
    std::vector<bool> seen;
};

TEST(SwitchableCellTest, UserFlipsAreToldAndCodeSetsAreNot)
{
    auto taps = std::make_shared<CountingTaps>();
    TapSoundPlayer::install(taps);
    RecordingDelegate delegate;
    SwitchableCell cell;
    EXPECT_EQ(cell.reuseIdentifier(), "SwitchableCellIdentifier");
    EXPECT_FALSE(cell.isOn());
    EXPECT_EQ(cell.accessoryView().get(), &cell.switchControl());
    cell.setTitle("Tap sounds");
    EXPECT_EQ(cell.textLabel().text(), "Tap sounds");

    cell.setDelegate(&delegate);
    cell.setOn(true);
    EXPECT_TRUE(cell.isOn());
    EXPECT_TRUE(delegate.seen.empty());
    EXPECT_EQ(taps->taps, 0);

    // What a tap on the switch does: it flips, then sends its value-changed event.
    cell.switchControl().setOn(false);
    cell.switchControl().sendActionsForControlEvents(UI::Control::ValueChanged);
    EXPECT_EQ(delegate.seen, std::vector<bool> { false });
    EXPECT_EQ(taps->taps, 1);

    // Without a delegate the flip still sounds and nothing breaks.
    cell.setDelegate(nullptr);
    cell.switchControl().sendActionsForControlEvents(UI::Control::ValueChanged);
    EXPECT_EQ(taps->taps, 2);
    TapSoundPlayer::install(nullptr);
}

}
