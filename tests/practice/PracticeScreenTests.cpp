// The practice screen through the UI test driver: its layout in both orientations, the pose
// information popover and the question before leaving a practice under way.
#include "PracticeFixture.h"

#include <AsanaInfoController.h>
#include <foundation/RealWork.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <ui/ImageView.h>
#include <ui/Painter.h>
#include <ui/PopoverController.h>
#include <ui/SystemWords.h>
#include <ui/TestDriver.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <pictures/DecodeQueue.h>
#include <pictures/KeptDecodes.h>
#include <support/EnglishText.h>
#include <support/HeldDecodeWorkers.h>
#include <support/JpegWriter.h>
#include <viewers/AsanaInfoView.h>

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
    // Ten points in from the right edge.
    EXPECT_EQ(c->startButton().center(), (UI::Point { size.width - 70, size.height - 75 }));
    EXPECT_TRUE(c->finishButton().isHidden());
    EXPECT_FALSE(c->debugPreviousButton().isEnabled());
    save(driver, "practice_portrait");

    c->startButtonTapped();
    EXPECT_FALSE(c->finishButton().isHidden());
    EXPECT_EQ(c->startButton().center(), (UI::Point { size.width - 70, size.height - 120 }));
    EXPECT_EQ(c->finishButton().center(), (UI::Point { size.width - 70, size.height - 34 }));
    // Every caption reads whole and no control lies on another or past the screen's edge.
    for (auto const& fault : driver.layoutFaults())
        ADD_FAILURE() << "portrait: " << fault.description;

    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::LandscapeLeft));
    advance(0.5);
    size = c->view()->bounds().size;
    EXPECT_EQ(c->poseImageView().frame(), (UI::Rect { 60, 60, 440, 580 }));
    EXPECT_EQ(c->startButton().center(), (UI::Point { size.width - 320, size.height - 56 }));
    EXPECT_EQ(c->finishButton().center(), (UI::Point { size.width - 200, size.height - 56 }));
    for (auto const& fault : driver.layoutFaults())
        ADD_FAILURE() << "landscape: " << fault.description;
    save(driver, "practice_landscape");
}

// A photo stored larger than the pose's view is decoded off the window's thread, no larger than
// the view's larger frame (530 x 700 points) at two pixels a point, and once for as long as its file
// stays the same.
TEST_F(PracticeScreenTest, APosePhotoIsDecodedForItsViewOncePerFile)
{
    auto program = userProgram({ { "1", 30 }, { "2", 40 } });
    auto photo = AsanasManager::manager().asanaWithIdentifier("1")->photoPath();
    ASSERT_TRUE(photo);
    auto write = [&](UI::Color colour) {
        auto picture = UI::Painter::renderImage({ 1600, 2000 }, 1, [&](UI::Painter& p) { p.fillRect({ 0, 0, 1600, 2000 }, colour); });
        ASSERT_TRUE(FileSystem::writeFileAtomically(*photo, picture->encoded("png")));
    };
    write(UI::Color::rgb(1, 0, 0));
    auto c = shownPractice(program);
    auto settle = [] { EXPECT_TRUE(Foundation::RealWork::advance(Foundation::RunLoop::main(), 0.1, 30)); };
    settle();
    auto shown = c->poseImageView().image();
    ASSERT_TRUE(shown);
    // 1600 x 2000 into 1060 x 1400 pixels.
    EXPECT_EQ(shown->pixelWidth(), 1060);
    EXPECT_EQ(shown->pixelHeight(), 1325);
    EXPECT_TRUE(shown->pixel(500, 600) == UI::Color::rgb(1, 0, 0));

    // The pose brought up again: the same picture, not decoded again.
    c->updatePose();
    settle();
    EXPECT_EQ(c->poseImageView().image(), shown);

    // Another file at the path is another picture.
    write(UI::Color::rgb(0, 0, 1));
    c->updatePose();
    settle();
    ASSERT_TRUE(c->poseImageView().image());
    EXPECT_NE(c->poseImageView().image(), shown);
    EXPECT_TRUE(c->poseImageView().image()->pixel(500, 600) == UI::Color::rgb(0, 0, 1));
}

// The program's preview shows the first pose's photo in its tile, and the practice started from it
// shows the same photo at the pose's size: a photo stored larger than either, as a JPEG in several
// scans (which a camera or an editor saves as often as not), is decoded once for both, and the
// pose's picture is as large and as true as a decode of its own.
TEST_F(PracticeScreenTest, TheFirstPosesPhotoIsDecodedOnceForThePreviewAndThePose)
{
    auto program = userProgram({ { "1", 30 }, { "2", 40 } });
    auto asana = AsanasManager::manager().asanaWithIdentifier("1");
    auto photo = asana->photoPath();
    ASSERT_TRUE(photo);
    // Red, green, blue and white quarters.
    int const width = 1600, height = 2400;
    TestSupport::JpegKind progressive;
    progressive.progressive = true;
    auto quarters = [&](int x, int y, int c) {
        static uint8_t const colours[4][3] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 255 } };
        return colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)][c];
    };
    ASSERT_TRUE(FileSystem::writeFileAtomically(*photo, TestSupport::jpeg(progressive, width, height, quarters)));

    std::mutex mutex;
    std::map<std::string, int> decodes;
    Pictures::KeptDecodes::watchFileDecodes([&](std::string const& path) {
        std::lock_guard lock(mutex);
        ++decodes[path];
    });
    auto decodesOf = [&](std::string const& path) {
        std::lock_guard lock(mutex);
        return decodes[path];
    };

    auto preview = std::make_shared<AsanaInfoView>();
    preview->setAsana(asana);
    auto& tile = preview->photoPartView().imageView();
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return tile.image() != nullptr; }));
    EXPECT_EQ(decodesOf(*photo), 1);

    auto c = shownPractice(program);
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return c->poseImageView().image() != nullptr; }));
    Pictures::DecodeQueue::waitUntilIdle();
    Pictures::KeptDecodes::watchFileDecodes({});
    EXPECT_EQ(decodesOf(*photo), 1);

    // 1600 x 2400 into the pose's 1060 x 1400 pixels, each quarter its own colour.
    auto shown = c->poseImageView().image();
    EXPECT_EQ(shown->pixelWidth(), 933);
    EXPECT_EQ(shown->pixelHeight(), 1400);
    struct Probe {
        int x, y;
        UI::Color colour;
    };
    for (auto const& probe : { Probe { 233, 350, UI::Color::rgb(1, 0, 0) }, Probe { 700, 350, UI::Color::rgb(0, 1, 0) },
             Probe { 233, 1050, UI::Color::rgb(0, 0, 1) }, Probe { 700, 1050, UI::Color::rgb(1, 1, 1) } }) {
        auto pixel = shown->pixel(probe.x, probe.y);
        EXPECT_NEAR(pixel.red, probe.colour.red, 0.03) << probe.x << "," << probe.y;
        EXPECT_NEAR(pixel.green, probe.colour.green, 0.03) << probe.x << "," << probe.y;
        EXPECT_NEAR(pixel.blue, probe.colour.blue, 0.03) << probe.x << "," << probe.y;
    }
    // The quarters meet as sharply as in a decode of the pose's own: the colour changes within
    // a few pixels of the middle.
    auto direct = UI::Image::imageWithContentsOfFile(*photo, 1060, 1400);
    ASSERT_TRUE(direct);
    ASSERT_EQ(direct->pixelWidth(), 933);
    for (int x = 456; x < 478; ++x) {
        auto kept = shown->pixel(x, 350), own = direct->pixel(x, 350);
        EXPECT_NEAR(kept.red, own.red, 0.05) << x;
        EXPECT_NEAR(kept.green, own.green, 0.05) << x;
    }
    Pictures::KeptDecodes::waitForKeptPictures();
}

// Quick taps on Next: each pose shown drops the decode of the one before, so the photo of the pose
// the taps end on waits behind none of the poses skipped, only beside the next poses' decodes
// made ahead.
TEST_F(PracticeScreenTest, QuickTapsOnNextLeaveTheShownPosesPhotoBehindNoSkippedOne)
{
    std::vector<Step> steps;
    std::vector<std::string> asanas { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11" };
    for (auto const& asana : asanas)
        steps.push_back({ asana, 30 });
    auto program = userProgram(steps);
    for (size_t i = 0; i < asanas.size(); ++i) {
        auto asana = AsanasManager::manager().asanaWithIdentifier(asanas[i]);
        ASSERT_TRUE(asana && asana->photoPath()) << asanas[i];
        auto picture = UI::Painter::renderImage({ 40, 60 }, 1, [&](UI::Painter& p) { p.fillRect({ 0, 0, 40, 60 }, UI::Color::rgb255(int(20 * i), 0, 0)); });
        ASSERT_TRUE(FileSystem::writeFileAtomically(*asana->photoPath(), picture->encoded("png")));
    }
    auto c = shownPractice(program);
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return c->poseImageView().image() != nullptr; }));
    Pictures::DecodeQueue::waitUntilIdle();
    {
        TestSupport::HeldDecodeWorkers workers;
        for (int tap = 0; tap < 8; ++tap)
            c->debugNextButtonTouched();
        EXPECT_FALSE(c->poseImageView().image());
        // The next poses' decodes are queued once the window's thread is done with the taps.
        Foundation::RunLoop::main().drain();
        // The pose shown (the ninth) and the two after it, nothing of the poses skipped.
        EXPECT_EQ(Pictures::DecodeQueue::waitingCount(Pictures::DecodeQueue::Urgency::Shown), 1u);
        EXPECT_EQ(Pictures::DecodeQueue::waitingCount(Pictures::DecodeQueue::Urgency::Ahead), 2u);
        EXPECT_EQ(Pictures::DecodeQueue::waitingCount(), 3u);
    }
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return c->poseImageView().image() != nullptr; }));
    EXPECT_NEAR(c->poseImageView().image()->pixel(20, 30).red * 255, 160, 1);
}

// Previous steps back one pose, the navigation bar's Back leaves the practice: no language may call
// both by one word.
TEST_F(PracticeScreenTest, PreviousAndBackReadDifferentlyInEveryLanguage)
{
    auto const kept = Foundation::Strings::preferredLanguages();
    for (std::string language : { "en", "de", "es", "fr", "it", "ru" }) {
        Foundation::Strings::setPreferredLanguages({ language });
        std::string previous = Foundation::Strings::localized("PreviousButtonTitle", "Localizable", language);
        EXPECT_NE(previous, Foundation::Strings::localized("BackButtonTitle", "Localizable", language)) << language;
        EXPECT_NE(previous, UI::SystemWords::text("Back")) << language;
    }
    Foundation::Strings::setPreferredLanguages(kept);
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
    // The background, drawn from its bottom centre, reaches both sides of the wide popover.
    auto const& background = info->backgroundImageView();
    ASSERT_TRUE(background && background->image());
    EXPECT_GE(background->image()->size().width, info->view()->bounds().width());
    save(driver, "practice_info_popover");
}

// Both popovers (the asana's information and the music) stay through a turn and point at their
// buttons wherever the layout has put them.
TEST_F(PracticeScreenTest, PopoversFollowTheirButtonsThroughTurns)
{
    auto c = shownPractice(userProgram({ { "1", 30 } }));
    UI::TestDriver driver;
    for (auto* button : { &c->musicButton(), &c->infoButton() }) {
        ASSERT_TRUE(driver.tap(button));
        advance(0.5);
        auto popover = c->activePopoverController();
        ASSERT_TRUE(popover);
        // The popover's box lies beside the button it points at.
        auto besideButton = [&] {
            auto box = popover->contentViewController()->view()->convertRect(popover->contentViewController()->view()->bounds(), nullptr);
            auto at = button->convertRect(button->bounds(), nullptr);
            bool below = box.minY() >= at.maxY() && box.minY() - at.maxY() < 30 && box.minX() < at.midX() && at.midX() < box.maxX();
            bool left = box.maxX() <= at.minX() && at.minX() - box.maxX() < 30 && box.minY() < at.midY() && at.midY() < box.maxY();
            return below || left;
        };
        EXPECT_TRUE(besideButton());
        for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
            ASSERT_TRUE(driver.rotate(orientation));
            advance(0.5);
            EXPECT_EQ(c->activePopoverController(), popover) << "the popover stays through a turn";
            EXPECT_TRUE(popover->isPopoverVisible());
            EXPECT_TRUE(besideButton()) << (UI::isPortrait(orientation) ? "portrait" : "landscape");
        }
        popover->dismissPopoverAnimated(false);
    }
}

TEST_F(PracticeScreenTest, BackWhileRunningAsksFirst)
{
    auto c = shownPractice(userProgram({ { "1", 30 } }));
    c->startButtonTapped();
    UI::TestDriver driver;
    c->backNavigationButtonTapped();
    EXPECT_EQ(c->state(), ProgramController::Paused);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), englishText("ProgramBackButtonAlert"));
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

TEST_F(PracticeScreenTest, AWallPostWithoutAShortLinkTellsThePracticesMinutes)
{
    services->facebookMessages = { { "training", "Yoga time with Zelvo: %@" }, { "training_duration", "%d minutes of yoga done today!" } };
    auto c = shownPractice(userProgram({ { "1", 30 } }));
    auto posts = [&] {
        std::vector<std::string> texts;
        for (auto const& call : services->calls()) {
            if (call.rfind("streamPublishWithMessage: ", 0) == 0)
                texts.push_back(call.substr(26));
        }
        return texts;
    };
    // The message is chosen at random; without a link every choice must still read whole.
    for (int i = 0; i < 24; ++i)
        c->shareViaFacebook();
    for (auto const& text : posts())
        EXPECT_EQ(text, "0 minutes of yoga done today!");
    EXPECT_EQ(posts().size(), 24u);

    Foundation::Settings::setOverride("ApplicationShortLink", Foundation::Value("https://zelvo.example/app"));
    services->clearCalls();
    for (int i = 0; i < 24; ++i)
        c->shareViaFacebook();
    Foundation::Settings::removeOverride("ApplicationShortLink");
    auto linked = posts();
    EXPECT_TRUE(std::count(linked.begin(), linked.end(), "Yoga time with Zelvo: https://zelvo.example/app") > 0);
}

TEST_F(PracticeScreenTest, TheEndOffersNothingToResumeFinishOrStepTo)
{
    auto c = shownPractice(userProgram({ { "1", 3 } }));
    c->startButtonTapped();
    // Finish asked mid-practice and cancelled leaves both buttons for the paused practice.
    c->finishButtonTapped();
    UI::TestDriver driver;
    ASSERT_TRUE(driver.answerAlertIndex(1));
    advance(0.5);
    EXPECT_FALSE(c->startButton().isHidden());
    EXPECT_FALSE(c->finishButton().isHidden());

    c->startButtonTapped();
    advance(10);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->tag(), ProgramController::FinishTag);
    EXPECT_TRUE(c->startButton().isHidden()) << "no Resume behind the closing dialog";
    EXPECT_TRUE(c->finishButton().isHidden());
    EXPECT_FALSE(c->debugNextButton().isEnabled());
    EXPECT_FALSE(c->debugPreviousButton().isEnabled());
    ASSERT_TRUE(driver.answerAlertIndex(0));
    advance(0.5);
    EXPECT_EQ(c->state(), ProgramController::Finished);
    EXPECT_TRUE(c->startButton().isHidden()) << "nor behind the sharing sheet";
    EXPECT_TRUE(c->finishButton().isHidden());
    EXPECT_FALSE(c->debugPreviousButton().isEnabled());
}

TEST_F(PracticeScreenTest, EditOnAReadyMadeProgramPausesWhileItAsks)
{
    auto& programs = ProgramsManager::manager();
    auto catalogue = programs.qrProgramWithProgramID(1);
    ASSERT_TRUE(programs.addMyProgramWithQuickReceiptProgram(catalogue));
    provideContent(catalogue);
    auto c = shownPractice(programs.myPrograms().back(), catalogue);
    // The breathing precaution, shown with the practice, is answered before the practice starts.
    ASSERT_TRUE(alert());
    ASSERT_EQ(alert()->tag(), ProgramController::PrecautionTag);
    alert()->tapButtonAtIndex(0);
    c->startButtonTapped();
    advance(2);
    ASSERT_EQ(c->state(), ProgramController::Running);
    c->rightNavigationButtonTapped();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->tag(), ProgramController::EditReadonlyTag);
    EXPECT_EQ(c->state(), ProgramController::Paused);
    std::string shown = c->timeLabel().text();
    advance(5);
    EXPECT_EQ(c->timeLabel().text(), shown) << "the pose's time waits for the answer";
    UI::TestDriver driver;
    ASSERT_TRUE(driver.answerAlertIndex(1));
    advance(0.5);
    EXPECT_EQ(c->state(), ProgramController::Paused);
}

}
