// The program editor's Done and fast mode's Add against a program store that refuses writes: an
// alert, the screen stays with what was typed, nothing is reported, posted or stored; once the store
// takes writes again the same tap goes through.
#include "ProgramsFixture.h"

#include <Program.h>
#include <programs/EditProgramController.h>
#include <programs/EditProgramView.h>
#include <programs/EditStepRules.h>
#include <programs/FastModeController.h>
#include <programs/ProgramComposerController.h>
#include <programs/MyProgramsController.h>
#include <support/RefusingStore.h>
#include <ui/AlertView.h>

#include <functional>
#include <support/EnglishText.h>

using namespace ProgramsTest;

namespace {

// Counts the Done reports. Only the program editor is given this delegate, so in the fast mode
// case the count stays 0 whatever happens.
class DoneCounter final : public EditProgramControllerDelegate {
public:
    void doneButtonTouchedInEditProgramController(EditProgramController&) override { ++done; }
    int done { 0 };
};

class RefusedSaveScreenTest : public ProgramsTestBase {
protected:
    void TearDown() override
    {
        // The screen is a fixture member and would otherwise outlive the base class's teardown, so
        // it is let go first.
        screen.reset();
        ProgramsTestBase::TearDown();
    }

    // Starts each case on a fresh application with an empty controller at the root, so the screen
    // under test is pushed on top of something it can leave to.
    void openRoot()
    {
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
        UI::Application::shared().setRootViewController(navigation);
    }

    // Types the name as a user would: tap the field, delete what is there one character at a time,
    // type, press Return. Without the deleting, the new name would be mixed with "Morning" in the
    // editor case.
    void typeName(std::string const& name)
    {
        ASSERT_TRUE(driver.tapTag(EditProgramView::ProgramNameFieldTag));
        auto* view = dynamic_cast<ProgramComposerController*>(screen.get());
        ASSERT_TRUE(view);
        auto& field = view->editProgramView().programTextField();
        while (!field.text().empty())
            ASSERT_TRUE(driver.deleteBackward());
        driver.type(name);
        ASSERT_TRUE(driver.pressReturn());
    }

    std::string storePath() const { return ProgramsManager::manager().dbManager()->path(); }

    static std::vector<std::string> storedNames()
    {
        std::vector<std::string> names;
        for (auto const& program : ProgramsManager::manager().myPrograms())
            names.push_back(program->name().value_or("?"));
        return names;
    }

    // Set by each case's open(). It also keeps the screen alive after it has left the navigation
    // stack.
    std::shared_ptr<UI::ViewController> screen;
    DoneCounter doneCounter;
};

// Both cases run over the same ProgramsManager, so the second one starts with whatever the first
// has stored. Expectations are therefore taken from a snapshot per case, not from a fixed list.
TEST_F(RefusedSaveScreenTest, ARefusedSaveKeepsTheScreenWithAnAlertAndPostsNothing)
{
    struct Case {
        char const* name;
        std::function<void()> open;
        char const* button;
        // The typed names differ from each other and from "Morning", so finding one in the store
        // at the end can only come from that case's own tap.
        char const* typed;
    };
    std::vector<Case> const cases {
        { "program editor", [&] {
             auto program = addOwnProgram("Morning", { 30, 40 });
             ASSERT_TRUE(program);
             openRoot();
             auto editor = std::make_shared<EditProgramController>();
             editor->setEditProgramControllerDelegate(&doneCounter);
             editor->setProgram(program);
             navigation->pushViewController(editor, false);
             driver.wait(1);
             screen = editor;
         },
            "Done", "Evening" },
        { "fast mode", [&] {
             openRoot();
             auto library = std::make_shared<MyProgramsController>();
             navigation->pushViewController(library, false);
             driver.wait(1);
             library->didButtonTouchWithIndex(library->programModeView(), 2);
             driver.wait(1);
             // The navigation controller hands out a plain pointer; shared_from_this turns it into
             // an owning one that the fixture can keep.
             auto fastMode = std::dynamic_pointer_cast<FastModeController>(navigation->topViewController()->shared_from_this());
             ASSERT_TRUE(fastMode);
             screen = fastMode;
             UI::Application::shared().window().layoutIfNeeded();
             ASSERT_TRUE(driver.tap(fastMode->tableView().cellForRowAtIndexPath({ 0, 0 })));
             ASSERT_TRUE(driver.tap(fastMode->tableView().cellForRowAtIndexPath({ 0, 1 })));
         },
            "Add", "Flow" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        // A failed ASSERT inside open() leaves only the lambda, so the screen is checked again
        // before it is used.
        ASSERT_TRUE(screen);
        typeName(c.typed);
        // The names and the number of steps are read after the typing and before the tap, so a
        // later difference can only come from the refused save.
        auto before = storedNames();
        auto& composer = dynamic_cast<ProgramComposerController&>(*screen);
        auto steps = composer.editProgramView().editItems().size();
        int added = 0;
        auto observer = Foundation::NotificationCenter::defaultCenter().addObserver(MyProgramAddedNotification,
            [&](Foundation::Notification const&) { ++added; });
        // Forgets the calls made during the setup, so the check for a timeline post speaks about
        // this tap alone.
        services->clearCalls();
        // Writes are refused only now, because open() itself has to store a program in the editor
        // case.
        ASSERT_TRUE(TestSupport::refuseWrites(storePath()));

        ASSERT_TRUE(driver.tapText(c.button));
        driver.wait(1);
        auto* alert = driver.findOf<UI::AlertView>();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), englishText("ProgramSaveFailedAlert"));
        ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
        EXPECT_EQ(navigation->topViewController(), screen.get()) << "the screen stays";
        EXPECT_EQ(composer.editProgramView().programName(), c.typed);
        EXPECT_EQ(composer.editProgramView().editItems().size(), steps);
        EXPECT_EQ(doneCounter.done, 0);
        EXPECT_EQ(added, 0);
        EXPECT_FALSE(services->wasCalled(std::string("postToTimelineProgramCreate: ") + c.typed));
        EXPECT_EQ(storedNames(), before) << "nothing changed in memory";
        // The first comparison reads the programs the manager already holds; update() stands
        // between the two so that the second one checks the stored state.
        ProgramsManager::update();
        EXPECT_EQ(storedNames(), before) << "nothing changed on disk";

        // The store takes writes again: the same tap stores the program and leaves.
        ASSERT_TRUE(TestSupport::allowWrites(storePath()));
        // After update() the editor is given the program from the manager's current list. The name
        // is not typed again, so the last check also needs the typed text to survive this call.
        // Fast mode fails the cast and skips the step.
        if (auto* editor = dynamic_cast<EditProgramController*>(screen.get()))
            editor->setProgram(ProgramsManager::manager().myPrograms().at(0));
        ASSERT_TRUE(driver.tapText(c.button));
        driver.wait(1);
        // The fixture still owns the screen here, so its address cannot have been reused by
        // another controller.
        EXPECT_NE(navigation->topViewController(), screen.get());
        auto after = storedNames();
        EXPECT_NE(std::find(after.begin(), after.end(), c.typed), after.end());
        // Emptied so that the next case's check of the screen cannot pass on this one, and the
        // count goes back to 0 because a Done that went through may have raised it.
        screen.reset();
        doneCounter.done = 0;
    }
}

}
