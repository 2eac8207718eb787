// The practice screen through the UI test driver: its layout in both orientations, the pose
// information popover and the question before leaving a practice under way.
#include "PracticeFixture.h"

#include <AsanaInfoController.h>
#include <ui/PopoverController.h>
#include <ui/TestDriver.h>

#include <cstdlib>

using namespace PracticeTest;

namespace {

class PracticeScreenTest : public PracticeTestBase {
protected:
    void save(UI::TestDriver const& driver, std::string const& name)
    {
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        if (!build)
            return;
        std::string folder = std::string(build) + "/screenshots";
        FileSystem::createDirectories(folder);
        EXPECT_TRUE(driver.savePNG(folder + "/" + name + ".png"));
    }
};

TEST_F(PracticeScreenTest, LayoutInBothOrientations)
{
    auto c = shownPractice(userProgram({ { "1", 30 }, { "2", 40 } }));
    UI::TestDriver driver;
    auto size = c->view()->bounds().size;
    EXPECT_EQ(c->timeLabel().frame(), (UI::Rect { 322, 20, 140, 50 }));
    EXPECT_EQ(c->poseImageView().frame(), (UI::Rect { 130, 90, 530, 700 }));
    EXPECT_EQ(c->startButton().center(), (UI::Point { size.width - 60, size.height - 75 }));
    EXPECT_TRUE(c->finishButton().isHidden());
    EXPECT_FALSE(c->debugPreviousButton().isEnabled());
    save(driver, "practice_portrait");

    c->startButtonTapped();
    EXPECT_FALSE(c->finishButton().isHidden());
    EXPECT_EQ(c->startButton().center(), (UI::Point { size.width - 60, size.height - 120 }));

    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::LandscapeLeft));
    advance(0.5);
    size = c->view()->bounds().size;
    EXPECT_EQ(c->poseImageView().frame(), (UI::Rect { 60, 60, 440, 580 }));
    EXPECT_EQ(c->startButton().center(), (UI::Point { size.width - 320, size.height - 56 }));
    EXPECT_EQ(c->finishButton().center(), (UI::Point { size.width - 200, size.height - 56 }));
    save(driver, "practice_landscape");
}

TEST_F(PracticeScreenTest, InfoPopoverPausesAndShowsTheAsana)
{
    auto c = shownPractice(userProgram({ { "1", 30 } }));
    c->startButtonTapped();
    UI::TestDriver driver;
    ASSERT_TRUE(driver.tap(&c->infoButton()));
    advance(0.5);
    EXPECT_EQ(c->state(), ProgramController::Paused);
    ASSERT_TRUE(c->activePopoverController());
    auto* info = dynamic_cast<AsanaInfoController*>(c->activePopoverController()->contentViewController().get());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->asanaInfoView().sanskritLabel().text(), c->currentAsana()->localizedSanskritName());
    save(driver, "practice_info_popover");
}

TEST_F(PracticeScreenTest, BackWhileRunningAsksFirst)
{
    auto c = shownPractice(userProgram({ { "1", 30 } }));
    c->startButtonTapped();
    UI::TestDriver driver;
    c->backNavigationButtonTapped();
    EXPECT_EQ(c->state(), ProgramController::Paused);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), Foundation::Strings::localized("ProgramBackButtonAlert"));
    save(driver, "practice_back_question");
    ASSERT_TRUE(driver.answerAlertIndex(1));
    advance(0.5);
    EXPECT_EQ(navigation->topViewController(), c.get());
    c->backNavigationButtonTapped();
    ASSERT_TRUE(driver.answerAlertIndex(0));
    advance(1.0);
    EXPECT_NE(navigation->topViewController(), c.get());
}

TEST_F(PracticeScreenTest, ActionSheetDismissedWithoutAButtonDoesNothing)
{
    auto c = shownPractice(userProgram({ { "1", 30 } }));
    c->startButtonTapped();
    c->finishButtonTapped();
    UI::TestDriver driver;
    ASSERT_TRUE(driver.answerAlertIndex(0));
    advance(0.5);
    // Facebook sharing is off, so the sheet is offered.
    auto sheet = driver.findOf<UI::ActionSheet>();
    ASSERT_TRUE(sheet);
    services->clearCalls();
    sheet->dismissForTouchOutside();
    advance(1.0);
    EXPECT_EQ(navigation->topViewController(), c.get());
    EXPECT_TRUE(services->calls().empty()) << "nothing is shared";
}

}
