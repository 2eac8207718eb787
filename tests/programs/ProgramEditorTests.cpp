// The program editor on a real program store: reorder, delete and type then Done; Back; a step
// whose asana is gone; Print checks and saves first; the shared program file; the panels and the
// keyboard in both orientations.
#include "ProgramsFixture.h"

#include <Asana.h>
#include <Pose.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Paths.h>
#include <foundation/Settings.h>
#include <programs/EditPoseCell.h>
#include <programs/EditProgramController.h>
#include <programs/EditStepRules.h>
#include <ui/AlertView.h>

#include <filesystem>
#include <support/EnglishText.h>

using namespace ProgramsTest;

namespace {

// Shared files as the sharing component would write them: a file in the temporary folder.
class SharingServices : public RecordingServices {
public:
    // The base call records the request, so a test can ask wasCalled("archiveForProgram: Flow").
    // What the base returns is dropped: the editor gets the path the test has placed in archive.
    std::string archiveForProgram(std::shared_ptr<Program> const& program) override
    {
        RecordingServices::archiveForProgram(program);
        return archive;
    }
    // With no archive path, this flag decides which alert the editor shows: ShareFileTooLargeAlert
    // when it is set, ShareFileFailedAlert otherwise.
    bool lastArchiveWasTooLarge() override { return tooLarge; }
    // Empty until a test places a file, which the editor takes as a program file that could not be
    // written.
    std::string archive;
    bool tooLarge { false };
};

// Counts the calls instead of keeping a flag, so a Done that is reported twice shows up as 2.
class DoneRecorder final : public EditProgramControllerDelegate {
public:
    void doneButtonTouchedInEditProgramController(EditProgramController&) override { ++done; }
    int done { 0 };
};

// A test stores a program, calls open, works the screen through the driver, then reads the store
// again with storedAsanas, storedSeconds or storeBytes. What the editor holds and what the store
// holds are thus checked apart.
class EditorTest : public ProgramsTestBase {
protected:
    void SetUp() override
    {
        // The base goes first, so the services installed below are the ones in place when the test
        // body starts.
        ProgramsTestBase::SetUp();
        sharing = std::make_shared<SharingServices>();
        ProgramsServices::install(sharing);
        // The lengths belong to the class and not to a fixture, so they are dropped here; one test
        // below gives a video a length of its own and relies on that length being used.
        EditStepRules::forgetVideoLengths();
    }
    void TearDown() override
    {
        editor.reset();
        // Removed here and not at the end of the tests that set it, because a failed ASSERT leaves
        // the test body at once and the override would reach the next test.
        Foundation::Settings::removeOverride("MailAccountAvailable");
        sharing.reset();
        ProgramsTestBase::TearDown();
    }

    // May be called several times in one test: each call starts a fresh application and a new
    // editor on the same store, while recorder keeps its count from one editor to the next.
    void open(std::shared_ptr<Program> const& program, UI::InterfaceOrientation orientation = UI::InterfaceOrientation::LandscapeLeft)
    {
        // The reset must come first, so that the window and the editor's view are built in the
        // wanted orientation.
        UI::Application::reset(orientation);
        // The plain controller underneath gives Back and Done a screen to return to when the
        // editor is popped.
        navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
        UI::Application::shared().setRootViewController(navigation);
        editor = std::make_shared<EditProgramController>();
        editor->setEditProgramControllerDelegate(&recorder);
        // Delegate and program are handed over before the push, so they are there by the time the
        // editor comes on screen.
        editor->setProgram(program);
        navigation->pushViewController(editor, false);
        driver.wait(1);
    }

    // Null if the table has no cell for the row or one of another class. The table owns the cell,
    // so fetch it again after a change to the rows instead of keeping the pointer.
    EditPoseCell* row(int index)
    {
        // Layout is forced first, because a table that was just reloaded may not have made its
        // cells yet.
        UI::Application::shared().window().layoutIfNeeded();
        return dynamic_cast<EditPoseCell*>(editor->editProgramView().tableView().cellForRowAtIndexPath({ 0, index }));
    }

    // Leaves the field being edited: Return is not pressed, so the value is typed but not yet
    // committed to the step. Tests build on that to see whether Done or a rotation commits it.
    void typeInto(int index, std::string const& text)
    {
        auto& field = row(index)->durationTextField();
        ASSERT_TRUE(driver.tap(&field));
        // The old value is deleted key by key, as a user would. A deletion that does nothing fails
        // the ASSERT, which also ends the loop.
        while (!field.text().empty())
            ASSERT_TRUE(driver.deleteBackward());
        driver.type(text);
    }

    // Unlike typeInto, this ends with Return, so the keyboard is down again afterwards.
    void setName(std::string const& name)
    {
        ASSERT_TRUE(driver.tapTag(EditProgramView::ProgramNameFieldTag));
        auto& field = editor->editProgramView().programTextField();
        while (!field.text().empty())
            ASSERT_TRUE(driver.deleteBackward());
        driver.type(name);
        ASSERT_TRUE(driver.pressReturn());
    }

    // Reads the program store and not the editor's list, in the order of the steps. A pose with no
    // identifier shows as "?", so the result still has one entry for a pose.
    std::vector<std::string> storedAsanas(std::shared_ptr<Program> const& program)
    {
        std::vector<std::string> ids;
        for (auto const& pose : ProgramsManager::manager().sortedPosesForProgram(program))
            ids.push_back(pose->asanaIdentifier().value_or("?"));
        return ids;
    }
    // A pose with no duration reads as -1, which cannot be mistaken for a stored length.
    std::vector<int64_t> storedSeconds(std::shared_ptr<Program> const& program)
    {
        std::vector<int64_t> seconds;
        for (auto const& pose : ProgramsManager::manager().sortedPosesForProgram(program))
            seconds.push_back(pose->duration().value_or(-1));
        return seconds;
    }

    // Every byte of the user's program store and its write-ahead log.
    std::string storeBytes()
    {
        std::string bytes;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(Foundation::Paths::library())) {
            auto name = entry.path().filename().string();
            // SQLite in write-ahead mode puts a commit into the -wal file first and may leave the
            // main file untouched for a while, so comparing the main file alone could miss a
            // write.
            if (name == "Programs.sqlite" || name == "Programs.sqlite-wal") {
                auto data = Foundation::FileSystem::readFile(entry.path().string());
                // The name goes in front of the bytes, so the same content in the other file does
                // not compare equal.
                bytes += name + ":" + (data ? std::string(data->begin(), data->end()) : std::string("?"));
            }
        }
        // Without this check, a store that was not found would give two empty strings, and
        // "unchanged" would pass without having compared anything.
        EXPECT_FALSE(bytes.empty());
        return bytes;
    }

    // Null when no alert is showing, so tests also use it to check that none came up. Look it up
    // anew after an answer, since the pointer belongs to the alert that has gone.
    UI::AlertView* alert() { return driver.findOf<UI::AlertView>(); }

    // Every picture of the program's asanas in place, so showing a step fetches none.
    void placePictures(std::shared_ptr<Program> const& program)
    {
        for (auto const& pose : ProgramsManager::manager().sortedPosesForProgram(program)) {
            auto asana = AsanasManager::manager().asanaWithIdentifier(pose->asanaIdentifier());
            // An asana that no longer exists, or one with no list of pictures, gives an empty list
            // and is passed over.
            for (auto const& name : asana ? asana->imagesToDownload().value_or(std::vector<std::string>()) : std::vector<std::string>()) {
                if (auto path = asana->localPathForImageWithName(name))
                    writePicture(*path, 64, 64, UI::Color::rgb255(90, 160, 200));
            }
        }
    }

    // The same object is installed in ProgramsServices, so a test can change archive and tooLarge
    // while the editor is open and the next Share sees the change.
    std::shared_ptr<SharingServices> sharing;
    DoneRecorder recorder;
    std::shared_ptr<EditProgramController> editor;
};

// The order is followed by the steps' asanas and the values by their seconds, so a duration that
// stayed behind when its row moved would be noticed.
TEST_F(EditorTest, ReorderDeleteAndTypeThenDoneStoresTheSteps)
{
    auto program = addOwnProgram("Flow", { 30, 40, 50, 20 });
    ASSERT_TRUE(program);
    auto ids = storedAsanas(program);
    ASSERT_EQ(ids.size(), 4u);
    open(program);
    EXPECT_EQ(editor->title(), "Edit program");
    EXPECT_EQ(editor->editProgramView().programTextField().text(), "Flow");
    EXPECT_TRUE(editor->editProgramView().editing()) << "the editor opens editing, with the picker";
    EXPECT_FALSE(editor->asanaListView().isHidden());
    EXPECT_TRUE(editor->asanaInfoView()->isHidden());

    // Moving the first row to the third place turns 30, 40, 50, 20 into 40, 50, 30, 20. The row
    // then deleted is the one with 20 seconds.
    ASSERT_TRUE(driver.moveRow(row(0), row(2)));
    auto* fourth = row(3);
    ASSERT_TRUE(fourth && driver.tap(fourth->editingControl()));
    ASSERT_TRUE(driver.tap(fourth->deleteConfirmationButton()));
    typeInto(0, "45");
    // The three steps left add up to 40 + 50 + 30 = 120 seconds. The typed 45 would make it 125,
    // so the label also tells that the field has not been committed.
    EXPECT_EQ(editor->editProgramView().durationLabel().text(), "2 min") << "nothing committed yet";
    // Done commits the value being typed first.
    ASSERT_TRUE(driver.tapText("Done"));
    // Called directly and before the wait, so the second Done arrives while the first one is still
    // closing the screen.
    editor->rightNavigationButtonTapped();
    driver.wait(1);

    EXPECT_EQ(storedAsanas(program), (std::vector<std::string> { ids[1], ids[2], ids[0] }));
    EXPECT_EQ(storedSeconds(program), (std::vector<int64_t> { 45, 50, 30 }));
    std::vector<int64_t> positions;
    for (auto const& pose : ProgramsManager::manager().sortedPosesForProgram(program))
        positions.push_back(pose->position().value_or(-1));
    // The deleted row leaves no gap: positions are numbered anew from 0 in the new order.
    EXPECT_EQ(positions, (std::vector<int64_t> { 0, 1, 2 }));
    // 45 + 50 + 30, the total with the value that Done committed.
    EXPECT_EQ(program->duration(), 125);
    EXPECT_EQ(recorder.done, 1) << "a second tap stores and reports nothing more";
    EXPECT_NE(navigation->topViewController(), editor.get());
}

TEST_F(EditorTest, BackLeavesTheStoreAsItWasAndAGoneAsanaIsSkipped)
{
    auto own = AsanasManager::manager().addOwnAsanaWithAsanaInfo(
        AsanaInfo { "Mine", "Own pose", "", std::nullopt, { 1 }, { 1 }, photo(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt });
    ASSERT_TRUE(own);
    auto timed = AsanasManager::manager().asanaWithIdentifier(std::string("1"));
    // The own asana comes first, so the pose that loses its asana is at position 0, the position
    // the log line below names.
    std::vector<EditItem> items { EditStepRules::itemForAsana(own), EditStepRules::itemForAsana(timed) };
    auto program = ProgramsManager::manager().addMyProgramWithName("With own", items, std::nullopt);
    ASSERT_TRUE(program);
    // Removed after the program was stored, which leaves a stored pose whose identifier no longer
    // finds an asana.
    AsanasManager::manager().removeOwnAsana(own);
    // Taken after the removal, so the comparison covers what opening and editing do and not the
    // removal itself.
    std::string before = storeBytes();

    open(program);
    ASSERT_EQ(editor->editProgramView().editItems().size(), 1u) << "the pose whose asana is gone is left out";
    EXPECT_EQ(editor->editProgramView().editItems()[0].asana(), timed);
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), "asana is nil at pose position: 0"), logLines.end());
    setName("Renamed");
    // Row 0 of the editor is the timed asana, although it is the second pose in the store, because
    // the skipped pose takes no row.
    typeInto(0, "90");
    ASSERT_TRUE(driver.pressReturn());
    UI::Application::shared().window().layoutIfNeeded();
    // The third kind of edit after the name and the duration: a tap in the picker appends a step,
    // 1 + 1 = 2. Back has to drop all three.
    ASSERT_TRUE(driver.tap(editor->tableView().cellForRowAtIndexPath({ 0, 0 })));
    EXPECT_EQ(editor->editProgramView().editItems().size(), 2u);
    ASSERT_TRUE(driver.tapText("Back"));
    driver.wait(1);
    EXPECT_EQ(recorder.done, 0);
    EXPECT_EQ(storeBytes(), before) << "Back stores nothing";

    // Done stores the program without the pose whose asana is gone.
    open(program);
    ASSERT_TRUE(driver.tapText("Done"));
    // One Done without an edit is enough to drop the pose, since the stored steps are replaced by
    // those the editor holds.
    EXPECT_EQ(storedAsanas(program), (std::vector<std::string> { "1" }));
}

TEST_F(EditorTest, PrintIsRefusedUntilTheProgramCanBeStored)
{
    auto program = addOwnProgram("Flow", { 30, 40 });
    ASSERT_TRUE(program);
    struct Case {
        char const* name;
        std::string programName;
        bool removeSteps;
        std::string alertKey;
    };
    // The last case lacks both name and steps and expects the alert about the steps, which fixes
    // the order of the two checks.
    std::vector<Case> cases {
        { "no name", "", false, "EditProgramMissedNameAlert" },
        { "spaces and line breaks", " \t\n ", false, "EditProgramMissedNameAlert" },
        { "direction marks and wide spaces", "\u200F\u200E\u00A0\u3000", false, "EditProgramMissedNameAlert" },
        { "no steps", "Flow", true, "EditProgramMissedPosesAlert" },
        { "neither", "", true, "EditProgramMissedPosesAlert" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew for each case, so the name and steps start from the stored program and not
        // from the case before.
        open(program);
        std::string before = storeBytes();
        // Set on the view and not typed, so line breaks and direction marks reach the check just
        // as they stand in the table.
        editor->editProgramView().setProgramName(c.programName);
        if (c.removeSteps) {
            // Replacing the items does not by itself stand for a redraw here; the table is
            // reloaded next so that rows and items agree.
            editor->editProgramView().setEditItems({});
            editor->editProgramView().reloadTable();
        }
        ASSERT_TRUE(driver.tapText("Print"));
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), englishText(c.alertKey));
        EXPECT_TRUE(driver.answerAlert("OK"));
        // No builder means that no printout was begun, so the check comes before the printing as
        // well as before the storing.
        EXPECT_FALSE(editor->printoutBuilder());
        EXPECT_EQ(storeBytes(), before) << "nothing is stored";
        // Done refuses the same program the same way.
        editor->rightNavigationButtonTapped();
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), englishText(c.alertKey));
        EXPECT_TRUE(driver.answerAlert("OK"));
        EXPECT_EQ(recorder.done, 0);
    }

    // A program that can be stored is stored as it stands, then printed, its name cleaned as every
    // name is.
    open(program);
    editor->editProgramView().setProgramName("Eve\u202Ening\u200B");
    ASSERT_TRUE(driver.tapText("Print"));
    EXPECT_EQ(program->name(), "Evening");
    ASSERT_TRUE(editor->printoutBuilder());
    EXPECT_TRUE(navigation->isNavigationBarHidden()) << "the overlay stands for the printout";
    // Cancelling lets the builder go. The test needs that, as a builder left over would spoil the
    // check after the next Print.
    editor->didTouchCancelButtonInLoadingView(*editor->loadingView());
    EXPECT_FALSE(editor->printoutBuilder());

    // Print depends on a mail account too. With none, the builder must stay empty and the reason
    // is given in the alert's message.
    Foundation::Settings::setOverride("MailAccountAvailable", Foundation::Value(false));
    ASSERT_TRUE(driver.tapText("Print"));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), englishText("PrintNeedMailAccount"));
    EXPECT_FALSE(editor->printoutBuilder());
}

TEST_F(EditorTest, SharingMailsTheStoredProgramFileOrSaysWhyNot)
{
    auto program = addOwnProgram("Flow", { 30 });
    ASSERT_TRUE(program);
    open(program);

    // No file: an alert, not silence.
    ASSERT_TRUE(driver.tapText("Share"));
    // Checked straight after the tap: the file is asked for a moment later, which is why the call
    // is looked for after the short wait.
    EXPECT_TRUE(editor->dimView()) << "the dim view shows while the file is written";
    driver.wait(0.1);
    EXPECT_TRUE(sharing->wasCalled("archiveForProgram: Flow"));
    EXPECT_FALSE(editor->dimView());
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), englishText("ShareFileFailedAlert"));
    EXPECT_TRUE(driver.answerAlert("OK"));
    EXPECT_FALSE(editor->modalViewController());
    // A file that would be too large to receive says so.
    sharing->tooLarge = true;
    ASSERT_TRUE(driver.tapText("Share"));
    driver.wait(0.1);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), englishText("ShareFileTooLargeAlert"));
    EXPECT_TRUE(driver.answerAlert("OK"));
    sharing->tooLarge = false;

    auto out = Foundation::Paths::join(Foundation::Paths::library(), "Sharing/out");
    Foundation::FileSystem::createDirectories(out);
    sharing->archive = Foundation::Paths::join(out, "program.qjw");
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(sharing->archive, std::string_view("PK-archive")));
    ASSERT_TRUE(driver.tapText("Share"));
    driver.wait(0.1);
    auto* composer = dynamic_cast<UI::MailComposeViewController*>(editor->modalViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->modalPresentationStyle(), UI::ViewController::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(composer->subject(), "A yoga program from Zelvo HD");
    // rfind with start 0 can match at the very beginning and nowhere else, so a result of 0 means
    // that the body starts with this text.
    EXPECT_EQ(composer->messageBody().rfind("Hello!\n\nHave a look at a custom zelvo program", 0), 0u);
    EXPECT_NE(composer->messageBody().find("Kind regards,\nZelvo HD support team\n\nI made this program in Zelvo HD."), std::string::npos);
    ASSERT_EQ(composer->attachments().size(), 1u);
    EXPECT_EQ(composer->attachments()[0].fileName, "program.qjw");
    EXPECT_EQ(composer->attachments()[0].mimeType, "application/qjw");
    EXPECT_EQ(composer->attachments()[0].bytes, "PK-archive");
    saveScreenshot("program_editor_share_mail.png");
    // The calls so far are cleared, so the cleanup found below must come from this cancel.
    sharing->clearCalls();
    composer->cancel(false);
    driver.wait(1);
    EXPECT_FALSE(editor->modalViewController());
    EXPECT_TRUE(sharing->wasCalled("cleanSharedFiles")) << "a cancelled mail cleans up too";
    EXPECT_FALSE(alert());

    // Sent, the mail waits in the outbox folder, and the alert names that folder: Documents/Outbox of
    // the home, or the folder the setting names.
    for (std::string setting : { std::string(), Foundation::Paths::join(Foundation::Paths::library(), "Mail to send") }) {
        SCOPED_TRACE(setting);
        if (!setting.empty())
            Foundation::Settings::setOverride("MailOutboxFolder", Foundation::Value(setting));
        auto folder = setting.empty() ? Foundation::Paths::join(Foundation::Paths::documents(), "Outbox") : setting;
        // Written again in both rounds, so a round does not depend on what the earlier mail left
        // of the file.
        ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(sharing->archive, std::string_view("PK-archive")));
        ASSERT_TRUE(driver.tapText("Share"));
        driver.wait(0.1);
        composer = dynamic_cast<UI::MailComposeViewController*>(editor->modalViewController());
        ASSERT_TRUE(composer);
        composer->setToRecipients({ "anna@example.org" });
        composer->send();
        driver.wait(1);
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), Foundation::Formatter::format(englishText("MailDidSendAlert"), folder));
        // Exactly one: the cancelled mail put nothing into the default folder, and the second
        // round has a folder of its own.
        EXPECT_EQ(Foundation::FileSystem::list(folder).size(), 1u);
        EXPECT_TRUE(driver.answerAlert("OK"));
    }
    Foundation::Settings::removeOverride("MailOutboxFolder");

    Foundation::Settings::setOverride("MailAccountAvailable", Foundation::Value(false));
    ASSERT_TRUE(driver.tapText("Share"));
    // With no account the request is refused at once, so there is no dim view and no wait is
    // needed before the alert.
    EXPECT_FALSE(editor->dimView());
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), englishText("ShareNeedMailAccount"));
}

TEST_F(EditorTest, PanelsFollowTheKeyboardInBothOrientations)
{
    auto program = addOwnProgram("Flow", { 30, 40, 50, 20, 30, 40, 50, 20 });
    ASSERT_TRUE(program);
    // Both panels give up the full height of the keyboard. With a content height of 700 and a
    // keyboard of 300, the editor's panel is 700 - 25 - 300 = 375 high and the picker 700 - 100 -
    // 300 = 300.
    auto expectHeights = [&](double overlap, char const* when) {
        double height = editor->contentView()->bounds().size.height;
        EXPECT_EQ(editor->editProgramView().frame().height(), height - 25 - overlap) << when;
        EXPECT_EQ(editor->tableView().frame().height(), height - 100 - overlap) << when;
    };
    // Asked at the time of each check and not kept, because the height differs between the
    // orientations.
    auto keyboardHeight = [] { return UI::Application::shared().keyboardFrame().height(); };
    for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
        bool portrait = orientation == UI::InterfaceOrientation::Portrait;
        std::string name = portrait ? "portrait" : "landscape";
        SCOPED_TRACE(name);
        open(program, orientation);
        expectHeights(0, "keyboard down");
        saveScreenshot("program_editor_" + name + ".png");

        // Repeated, because a panel that shrinks by more than it grows back would look right once
        // and drift with further rounds.
        for (int cycle = 0; cycle < 3; ++cycle) {
            ASSERT_TRUE(driver.tapTag(EditProgramView::ProgramNameFieldTag));
            driver.wait(0.5);
            expectHeights(keyboardHeight(), "keyboard up");
            ASSERT_TRUE(driver.pressReturn());
            driver.wait(0.5);
            expectHeights(0, "keyboard down again");
        }
        ASSERT_TRUE(driver.tapTag(EditProgramView::ProgramNameFieldTag));
        driver.wait(0.5);
        saveScreenshot("program_editor_" + name + "_keyboard.png");

        // Turning with the keyboard up: the panels fit the other keyboard.
        auto other = portrait ? UI::InterfaceOrientation::LandscapeLeft : UI::InterfaceOrientation::Portrait;
        ASSERT_TRUE(driver.rotate(other));
        driver.wait(0.5);
        // If the turn had closed the keyboard, the overlap would no longer be that of the other
        // keyboard, so this is settled before the heights are compared.
        ASSERT_TRUE(UI::Application::shared().isKeyboardVisible());
        expectHeights(keyboardHeight(), "turned with the keyboard up");
        ASSERT_TRUE(driver.pressReturn());
        driver.wait(0.5);
        expectHeights(0, "turned, keyboard down");

        // Turning while a value is typed commits it to its step.
        typeInto(1, "75");
        ASSERT_TRUE(driver.rotate(orientation));
        driver.wait(0.5);
        EXPECT_EQ(editor->editProgramView().editItems()[1].duration(), 75);
        EXPECT_FALSE(UI::Application::shared().isKeyboardVisible());
        expectHeights(0, "turned back after typing");
    }
}

TEST_F(EditorTest, BrowsingShowsTheStepsAsanasAndPickerTapsAppend)
{
    auto program = addOwnProgram("Flow", { 30, 40, 50 });
    ASSERT_TRUE(program);
    // Placed before the editor opens, so that no picture has to be fetched and the check for a
    // missing alert below means something.
    placePictures(program);
    open(program);
    auto& view = editor->editProgramView();
    ASSERT_TRUE(driver.tap(&view.editButton()));
    EXPECT_FALSE(view.editing());
    EXPECT_TRUE(editor->asanaListView().isHidden());
    EXPECT_FALSE(editor->asanaInfoView()->isHidden());
    // Leaving the editing mode selects the first step by itself, with no tap on a row.
    EXPECT_EQ(editor->asanaInfoView()->asana(), view.editItems()[0].asana());
    EXPECT_EQ(view.tableView().indexPathForSelectedRow(), (UI::IndexPath { 0, 0 }));
    ASSERT_TRUE(driver.tap(row(2)));
    EXPECT_EQ(editor->asanaInfoView()->asana(), view.editItems()[2].asana());
    saveScreenshot("program_editor_browsing.png");

    EXPECT_FALSE(alert()) << "nothing was missing";
    ASSERT_TRUE(driver.tap(&view.editButton()));
    EXPECT_TRUE(view.editing());
    EXPECT_FALSE(editor->asanaListView().isHidden());
    EXPECT_TRUE(editor->asanaInfoView()->isHidden());

    // All levels, then the breathing asana: its own breath count, count x L seconds.
    media->setDuration(*AsanasManager::manager().asanaWithIdentifier(std::string("46"))->breathingVideoPath(), 4.3);
    ASSERT_TRUE(driver.tap(editor->segmentedView().itemButtons()[4].get()));
    EXPECT_EQ(editor->currentLevel(), 5);
    EXPECT_EQ(view.editItems().size(), 3u) << "a level change keeps the steps";
    std::optional<UI::IndexPath> breathing;
    // The section of the asana is looked up and not written down, so the test does not depend on
    // how the picker groups this level.
    for (int section = 0; section < AsanasManager::manager().asanasPositionTypeCountWithLevel(5) && !breathing; ++section) {
        auto asanas = AsanasManager::manager().asanasWithLevel(5, section).value_or(AsanasManager::AsanaList());
        for (size_t i = 0; i < asanas.size(); ++i) {
            if (asanas[i]->identifier() == "46")
                breathing = UI::IndexPath { section, int(i) };
        }
    }
    ASSERT_TRUE(breathing);
    // A table has cells for the rows in sight, so the row is scrolled up and laid out before its
    // cell is asked for.
    editor->tableView().scrollToRowAtIndexPath(*breathing, UI::TableView::ScrollPosition::Top, false);
    UI::Application::shared().window().layoutIfNeeded();
    ASSERT_TRUE(driver.tap(editor->tableView().cellForRowAtIndexPath(*breathing)));
    ASSERT_EQ(view.editItems().size(), 4u);
    EXPECT_EQ(view.editItems()[3].breathCount(), 12);
    EXPECT_EQ(view.editItems()[3].duration(), 60);
    ASSERT_TRUE(driver.tapText("Done"));
    EXPECT_EQ(storedSeconds(program).back(), 60);
}

}

// Print and Share stand side by side: in every language their titles are set at one size, the size
// at which the longer one fits ("Поделиться" in Russian), and neither is cut.
TEST_F(EditorTest, PrintAndShareTitlesShareOneSizeInEveryLanguage)
{
    auto program = addOwnProgram("Flow", { 30, 40 });
    ASSERT_TRUE(program);
    for (auto const* language : { "en", "ru", "de", "es", "fr", "it" }) {
        SCOPED_TRACE(language);
        // Set before the editor is made, so the buttons get their titles in this language.
        Foundation::Strings::setPreferredLanguages({ language });
        open(program);
        // The size a title ends up with depends on the width of its button, so the layout has to
        // be done before the fonts are compared.
        UI::Application::shared().window().layoutIfNeeded();
        auto& print = editor->editProgramView().printButton().titleLabel();
        auto& share = editor->editProgramView().shareButton().titleLabel();
        EXPECT_EQ(print.effectiveFont().pointSize(), share.effectiveFont().pointSize());
        // The titles may shrink to fit, but not below 12 points.
        EXPECT_GE(share.effectiveFont().pointSize(), 12);
        EXPECT_FALSE(print.isTextCut());
        EXPECT_FALSE(share.isTextCut());
        if (std::string(language) == "ru") {
            EXPECT_EQ(print.text(), "Печать");
            // Shrunk below the buttons' usual 18 points for the longer title, and "Печать" with it.
            EXPECT_LT(print.effectiveFont().pointSize(), 18);
        }
    }
    Foundation::Strings::setPreferredLanguages({});
}
