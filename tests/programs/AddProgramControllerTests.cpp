// The ready-made program preview: what it shows when it comes into view, its bar in both
// orientations, Add (once and again), Start, Print without a mail account, and its alerts.
#include "ProgramsFixture.h"

#include <Asana.h>
#include <Pose.h>
#include <ZelvoMediaPlayer.h>
#include <programs/AddProgramController.h>
#include <programs/MyProgramsController.h>
#include <ui/AlertView.h>

#include <foundation/Formatter.h>
#include <foundation/Settings.h>

#include <cmath>
#include <support/EnglishText.h>

using namespace ProgramsTest;

namespace {

// Puts a catalogue program into a preview that lies on a real navigation stack, taps its buttons
// by their captions and then reads the outcome from the preview, the library below it and
// ProgramsManager. Most tests go through open(), which builds a new stack each time, while the
// copies held by ProgramsManager outlive it within a test. That is how one test can add the same
// program twice.
class PreviewTest : public ProgramsTestBase {
protected:
    void SetUp() override
    {
        ProgramsTestBase::SetUp();
        catalogue = ProgramsManager::manager().quickReceiptPrograms();
        ASSERT_FALSE(catalogue.empty());
    }
    void TearDown() override
    {
        preview.reset();
        library.reset();
        // The mail settings are cleared here and not only in the tests, because a failed ASSERT
        // leaves a test early and its override would reach the next one.
        Foundation::Settings::removeOverride("MailAccountAvailable");
        Foundation::Settings::removeOverride("MailOutboxFolder");
        ProgramsTestBase::TearDown();
    }

    // Every picture of the program's asanas in place, so the preview fetches none.
    void placePictures(std::shared_ptr<Program> const& program)
    {
        // Poses whose asana is unknown are passed over, and an asana without a list of images
        // counts as having none. Files already present are kept, so an asana used by several poses
        // is written once.
        for (auto const& pose : ProgramsManager::manager().sortedPosesForProgram(program)) {
            auto asana = AsanasManager::manager().asanaWithIdentifier(pose->asanaIdentifier());
            if (!asana)
                continue;
            for (auto const& name : asana->imagesToDownload().value_or(std::vector<std::string>())) {
                if (auto path = asana->localPathForImageWithName(name); path && !Foundation::FileSystem::exists(*path))
                    writePicture(*path, 64, 64, UI::Color::rgb255(90, 160, 200));
            }
        }
    }

    // The main menu, the library and the opening screen below the preview, as the application has them.
    void open(std::shared_ptr<Program> program, UI::InterfaceOrientation orientation = UI::InterfaceOrientation::LandscapeLeft)
    {
        // The pictures must be there before the push below, because the preview looks for them
        // when it comes into view.
        placePictures(program);
        UI::Application::reset(orientation);
        // The stack is built from the bottom: the menu at 0, the library at 1, the opener at 2 and
        // the preview at 3. The Start test relies on these positions.
        navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
        UI::Application::shared().setRootViewController(navigation);
        library = std::make_shared<MyProgramsController>();
        navigation->pushViewController(library, false);
        opener = std::make_shared<UI::ViewController>();
        navigation->pushViewController(opener, false);
        preview = std::make_shared<AddProgramController>();
        preview->setProgram(program);
        navigation->pushViewController(preview, false);
        driver.wait(1);
    }

    // The user's copy carries the identifier of the catalogue program, so that is the key for the
    // lookup. A program without an identifier is looked up as -1.
    std::shared_ptr<Program> copyOf(std::shared_ptr<Program> const& program)
    {
        return ProgramsManager::manager().ownProgramWithIdentifier(program->identifier().value_or(-1));
    }

    ProgramsManager::ProgramList catalogue;
    std::shared_ptr<MyProgramsController> library;
    // A plain screen in the place of the one that led to the preview. Add has to go past it, while
    // Start has to leave it on the stack.
    std::shared_ptr<UI::ViewController> opener;
    std::shared_ptr<AddProgramController> preview;
};

TEST_F(PreviewTest, ComingIntoViewShowsTheProgramAndItsFirstPose)
{
    auto program = catalogue[0];
    open(program);
    EXPECT_EQ(preview->title(), program->localizedName());
    auto& view = preview->programView();
    EXPECT_EQ(view.titleLabel().text(), program->localizedName());
    EXPECT_EQ(view.infoLabel().text(), program->localizedInfo().value_or(""));
    auto poses = ProgramsManager::manager().sortedPosesForProgram(program);
    ASSERT_FALSE(poses.empty());
    // The sizes are compared first because the loop below indexes the view's list by the manager's
    // count. Positions must rise strictly, and a missing one counts as 0, so two poses without a
    // position would fail.
    ASSERT_EQ(view.sortedPoses().size(), poses.size());
    for (size_t i = 1; i < poses.size(); ++i)
        EXPECT_LT(view.sortedPoses()[i - 1]->position().value_or(0), view.sortedPoses()[i]->position().value_or(0));
    auto first = AsanasManager::manager().asanaWithIdentifier(poses[0]->asanaIdentifier());
    ASSERT_TRUE(preview->asanaInfoView()->asana());
    EXPECT_EQ(preview->asanaInfoView()->asana(), first);
    EXPECT_EQ(view.tableView().indexPathForSelectedRow(), (UI::IndexPath { 0, 0 }));
    EXPECT_FALSE(driver.findOf<UI::AlertView>()) << "nothing was missing, so nothing failed";

    // Another row shows its asana; coming into view again goes back to the first.
    ASSERT_GE(poses.size(), 3u);
    // The selection is reported straight to the preview, as the program view would report it for
    // its third row.
    preview->didSelectPoseAtIndex(view, 2);
    EXPECT_EQ(preview->asanaInfoView()->asana(), AsanasManager::manager().asanaWithIdentifier(poses[2]->asanaIdentifier()));
    // Covering the preview and uncovering it brings the same controller into view again, so the
    // return to row 0 has to come from its appearing and not from its being made.
    navigation->pushViewController(std::make_shared<UI::ViewController>(), false);
    navigation->popViewControllerAnimated(false);
    driver.wait(1);
    EXPECT_EQ(preview->asanaInfoView()->asana(), first);
    EXPECT_EQ(view.tableView().indexPathForSelectedRow(), (UI::IndexPath { 0, 0 }));

    // The count is the first index past the end: with five poses the rows are 0 to 4, and 5 has no
    // pose.
    preview->showPoseAtIndex(int(poses.size()));
    EXPECT_FALSE(preview->asanaInfoView()->asana()) << "a row past the list shows no asana";
}

TEST_F(PreviewTest, BarIsCentredAndWiderInPortrait)
{
    auto bar = UI::Image::imageNamed("myprograms_fastmode_quick_start_background.png");
    ASSERT_TRUE(bar);
    struct Case {
        UI::InterfaceOrientation orientation;
        // Points added to the width of the bar's picture: none in landscape, 7 in portrait.
        double extraWidth;
        char const* screenshot;
    };
    for (auto const& c : { Case { UI::InterfaceOrientation::LandscapeLeft, 0, "program_preview_landscape.png" },
             Case { UI::InterfaceOrientation::Portrait, 7, "program_preview_portrait.png" } }) {
        open(catalogue[0], c.orientation);
        UI::Rect frame = preview->startButtonBackImageView().frame();
        UI::Size content = preview->contentView()->bounds().size;
        // The bar rests on the bottom edge, so its top is the content's height less the picture's.
        // With a content height of 700 and a picture 50 high it would start at 650.
        EXPECT_EQ(frame, (UI::Rect { 0, content.height - bar->size().height, bar->size().width + c.extraWidth, bar->size().height }));
        UI::Rect start = preview->startButton().frame();
        UI::Rect print = preview->printButton().frame();
        EXPECT_EQ(start.size.width, 140);
        EXPECT_EQ(print.origin.x - (start.origin.x + start.size.width), 20) << "twenty points apart";
        // The gap of 20 is split evenly about the bar's middle, which is cut to a whole point. A
        // bar 407 wide has its centre at 203, so Print starts at 213 and Start, 140 wide, runs
        // from 53 to 193.
        double centre = std::trunc(frame.size.width / 2);
        EXPECT_EQ(print.origin.x, centre + 10);
        EXPECT_EQ(start.origin.y, print.origin.y - 1) << "Start stands a point higher after coming into view";
        saveScreenshot(c.screenshot);
        preview.reset();
    }
}

TEST_F(PreviewTest, AddCopiesOnceAndReturnsToTheLibrary)
{
    auto program = catalogue[1];
    open(program);
    ASSERT_TRUE(driver.tapText("Add"));
    driver.wait(1);
    auto copy = copyOf(program);
    ASSERT_TRUE(copy);
    // An unset flag counts as false, so the copy must be marked read-only explicitly.
    EXPECT_TRUE(copy->isReadonly().value_or(false));
    EXPECT_EQ(navigation->topViewController(), library.get()) << "back to the library, past the opening screen";
    // The library must also have switched to its read-only programs, or the new copy would not be
    // in the list checked next.
    EXPECT_TRUE(library->showReadonlyPrograms());
    ASSERT_EQ(library->programListView().itemViews().size(), 1u);
    EXPECT_EQ(library->programListView().itemViews()[0]->titleLabel().text(), program->localizedName());
    EXPECT_FALSE(driver.findOf<UI::AlertView>());

    // A second time the library already has it: said so, and back to the library all the same.
    preview.reset();
    // This makes a new library and a new preview, but ProgramsManager still holds the first copy,
    // and that is what the second Add runs into.
    open(program);
    ASSERT_TRUE(driver.tapText("Add"));
    driver.wait(1);
    auto* alert = driver.findOf<UI::AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), englishText("ProgramAlreadyAdded"));
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
    EXPECT_TRUE(driver.answerAlert("Ok"));
    EXPECT_EQ(navigation->topViewController(), library.get());
    // The refused Add must not have left a second copy behind.
    EXPECT_EQ(ProgramsManager::manager().readonlyPrograms()->size(), 1u);
}

TEST_F(PreviewTest, StartCopiesAndReplacesThePreviewWithThePractice)
{
    auto program = catalogue[2];
    open(program);
    ASSERT_TRUE(driver.tapText("Start"));
    driver.wait(1);
    auto copy = copyOf(program);
    ASSERT_TRUE(copy);
    ASSERT_EQ(services->practiceScreens, 1);
    // The practice is handed two programs: the user's copy as its entry in the library, and the
    // catalogue's program, whose poses it goes through.
    EXPECT_EQ(services->lastEntry, copy);
    EXPECT_EQ(services->lastProgramToPlay, ProgramsManager::manager().qrProgramWithProgramID(*program->identifier()))
        << "the catalogue program's poses are played";
    auto const& stack = navigation->viewControllers();
    // The practice takes the preview's place, so the stack stays at four. Had it been pushed on
    // top there would be five, and going back would lead to the preview.
    ASSERT_EQ(stack.size(), 4u);
    EXPECT_EQ(stack[2].get(), opener.get()) << "leaving the practice returns to the opening screen";
    EXPECT_EQ(stack[3]->className(), "ProgramsPlaceholderController");
    EXPECT_EQ(library->segmentedView().selectedIndex(), 0) << "the library moved to the new copy";
}

TEST_F(PreviewTest, PrintWithoutAMailAccountOnlySaysSo)
{
    // Set before Print is tapped, since the answer to that tap depends on it.
    Foundation::Settings::setOverride("MailAccountAvailable", Foundation::Value(false));
    open(catalogue[0]);
    ASSERT_TRUE(driver.tapText("Print"));
    // No time passes between the tap and this look, so the alert has to come up within the tap
    // itself.
    auto* alert = driver.findOf<UI::AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), englishText("PrintNeedMailAccount"));
    EXPECT_FALSE(preview->printoutBuilder());
    EXPECT_FALSE(navigation->isNavigationBarHidden()) << "no overlay";
    EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
}

TEST_F(PreviewTest, PrintMailsTheSheetAndCancellingLeavesNoMail)
{
    auto program = catalogue[0];
    open(program);
    ASSERT_TRUE(driver.tapText("Print"));
    // The builder exists as soon as the tap has been handled and is dropped when the printout
    // ends, so its presence tells whether one is under way.
    ASSERT_TRUE(preview->printoutBuilder());
    EXPECT_TRUE(navigation->isNavigationBarHidden()) << "the overlay stands for the printout";
    // The sheet is made after the tap has returned, so time must pass before the composer can be
    // up.
    driver.wait(30);
    EXPECT_FALSE(preview->printoutBuilder());
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    auto* composer = dynamic_cast<UI::MailComposeViewController*>(preview->modalViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->subject(), program->localizedName());
    EXPECT_EQ(composer->messageBody(), program->localizedInfo().value_or(""));
    EXPECT_FALSE(composer->isBodyHTML());
    ASSERT_EQ(composer->attachments().size(), 1u);
    EXPECT_EQ(composer->attachments()[0].fileName, "program_printout.pdf");
    EXPECT_EQ(composer->attachments()[0].mimeType, "application/pdf");
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // file's opening bytes and not a later occurrence.
    EXPECT_EQ(composer->attachments()[0].bytes.rfind("%PDF-", 0), 0u);
    saveScreenshot("program_preview_mail.png");
    // The sheet goes to whom the user types into the field known as "To".
    ASSERT_TRUE(driver.tap(driver.findByText("To")));
    ASSERT_TRUE(driver.type("anna@example.org"));
    ASSERT_TRUE(driver.tapText("Send"));
    driver.wait(1);
    EXPECT_FALSE(preview->modalViewController()) << "the composer is dismissed whatever its result";
    // One file in the outbox is one mail, so the Send above wrote exactly one.
    EXPECT_EQ(Foundation::FileSystem::list(UI::MailComposeViewController::outboxFolder()).size(), 1u);
    // The mail is told where it waits, as the editor's Share tells it.
    auto* told = driver.findOf<UI::AlertView>();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->title(), Foundation::Formatter::format(englishText("MailDidSendAlert"), UI::MailComposeViewController::outboxFolder()));
    EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));

    // An outbox that cannot be made (a file stands where its folder would go) is named, and no
    // network is blamed.
    auto blocker = Foundation::Paths::join(Foundation::Paths::documents(), "Blocker");
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(blocker, std::string_view("a file")));
    Foundation::Settings::setOverride("MailOutboxFolder", Foundation::Value(Foundation::Paths::join(blocker, "Outbox")));
    ASSERT_TRUE(driver.tapText("Print"));
    driver.wait(30);
    ASSERT_TRUE(driver.tap(driver.findByText("To")));
    ASSERT_TRUE(driver.type("anna@example.org"));
    ASSERT_TRUE(driver.tapText("Send"));
    driver.wait(1);
    EXPECT_FALSE(preview->modalViewController());
    told = driver.findOf<UI::AlertView>();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->title(), Foundation::Formatter::format(englishText("MailNotWrittenAlert"), Foundation::Paths::join(blocker, "Outbox")));
    EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    Foundation::Settings::removeOverride("MailOutboxFolder");

    // The overlay's cancel button, and leaving the screen, both end a printout without a mail.
    ASSERT_TRUE(driver.tapText("Print"));
    ASSERT_TRUE(preview->printoutBuilder());
    // The cancel is delivered as the overlay would deliver it, with the overlay itself as the
    // argument. The builder must be gone at once, without any wait.
    preview->didTouchCancelButtonInLoadingView(*preview->loadingView());
    EXPECT_FALSE(preview->printoutBuilder());
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    ASSERT_TRUE(driver.tapText("Print"));
    // Popping takes the preview off the stack, but the fixture's pointer keeps it alive, so its
    // state can still be read afterwards.
    navigation->popViewControllerAnimated(false);
    EXPECT_FALSE(preview->printoutBuilder());
    // This is as long as the wait that brought up the composer earlier, so a printout still going
    // on would have shown itself by now.
    driver.wait(30);
    EXPECT_FALSE(preview->modalViewController());
}

TEST_F(PreviewTest, FailedPicturesAlertAndVoiceEndMarksTheMuteButton)
{
    // An empty content folder: the first asana's pictures cannot be fetched.
    auto empty = std::filesystem::temp_directory_path() / ("zelvo-empty-" + Foundation::Digest::uuidString());
    // The fresh identifier in the name keeps a folder from another run, which might hold files,
    // from being used.
    std::filesystem::create_directories(empty);
    Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value("file://" + empty.string()));
    // The stack is set up by hand because open() would put the pictures in place and nothing would
    // fail. The server setting above has to come first, since the push starts the fetching.
    UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
    navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
    UI::Application::shared().setRootViewController(navigation);
    preview = std::make_shared<AddProgramController>();
    preview->setProgram(catalogue[3]);
    navigation->pushViewController(preview, false);
    // The fetch fails some time after the push, so the run loop turns until the alert is up. The
    // limit of 20 makes a missing alert a failed test and not an endless wait.
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([this] { return driver.findOf<UI::AlertView>() != nullptr; }, 20));
    auto* alert = driver.findOf<UI::AlertView>();
    // A local folder needs no connection: the alert says what is missing where.
    EXPECT_EQ(alert->title(), englishText("ContentNotInFolderAlertTitle"));
    EXPECT_NE(alert->message().find(empty.string()), std::string::npos) << alert->message();
    EXPECT_EQ(alert->tag(), AddProgramController::LoadingErrorTag);
    EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    // The loading view still exists after the failure, so its being gone from sight is read from
    // its alpha.
    EXPECT_EQ(preview->loadingView()->alpha(), 0);

    // Cleared first, so that the selected state seen below can only come from the notification.
    preview->asanaInfoView()->muteButton().setSelected(false);
    Foundation::NotificationCenter::defaultCenter().post(ZelvoMediaPlayerAsanaVoiceDidFinishPlaying);
    EXPECT_TRUE(preview->asanaInfoView()->muteButton().isSelected());
    Foundation::Settings::removeOverride("ContentServerBaseURL");
    std::filesystem::remove_all(empty);
}

}
