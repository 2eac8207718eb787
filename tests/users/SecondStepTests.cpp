// The second registration step and the stand-alone password screen: the step starts at group 1,
// age "0" and weight 0, stores what is typed without a check and reports one login after storing;
// the password screen checks the stored hash and offers the reminder only with an e-mail.
#include "UsersFixture.h"

#include <Options.h>
#include <controls/HXValueTableViewCell.h>
#include <support/LabelFit.h>
#include <users/PasswordController_iPad.h>
#include <users/ProfileStep1Controller_iPad.h>
#include <users/ProfileStep2Controller_iPad.h>
#include <support/EnglishText.h>

using namespace UsersTest;

namespace {

class SecondStepTest : public UsersTestBase {
protected:
    LoginRecorder recorder;
};

TEST_F(SecondStepTest, StepStoresWhatIsTypedAndReportsOnce)
{
    auto panel = show(std::make_shared<ProfileStep1Controller_iPad>());
    panel->setDelegate(&recorder);
    panel->setName("Nina");
    panel->setPassword("step one");
    panel->setRepeatPassword("step one");
    panel->setEmail("nina@example.org");
    panel->showNextStep();
    driver.wait(0.5);
    auto* step = dynamic_cast<ProfileStep2Controller_iPad*>(navigation->topViewController());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->userUUID(), panel->userUUID());
    EXPECT_EQ(step->group(), 1);
    EXPECT_EQ(step->age(), "0");
    EXPECT_EQ(step->weight(), 0.f);
    auto* ageCell = dynamic_cast<HXEditableValueTableViewCell*>(cellAt(*step->tableView(), { 0, 1 }));
    ASSERT_NE(ageCell, nullptr);
    EXPECT_EQ(ageCell->valueTextField().text(), "0");
    ageCell->valueTextField().becomeFirstResponder();
    ageCell->valueTextField().setText("41");
    // A weight that is no number (which no key makes, but a text set there may be) is refused, and
    // the step stays to have it corrected.
    auto* weightCell = dynamic_cast<HXEditableValueTableViewCell*>(cellAt(*step->tableView(), { 0, 2 }));
    ASSERT_NE(weightCell, nullptr);
    weightCell->valueTextField().becomeFirstResponder();
    weightCell->valueTextField().setText("62.5.1");
    step->finishButtonTouched();
    EXPECT_TRUE(recorder.logins.empty());
    // The example is a weight in the step's units: pounds here.
    EXPECT_EQ(step->measuringSystem(), 0);
    EXPECT_EQ(topAlertText(), "Weight: \u201c62.5.1\u201d has more than one separator. Please type a number such as 137.5.");
    dismissAlerts();
    weightCell->valueTextField().becomeFirstResponder();
    weightCell->valueTextField().setText("62.5");
    // Finish twice; the keyboard covers the button, so it is pressed as its action does.
    step->finishButtonTouched();
    step->finishButtonTouched();
    EXPECT_EQ(recorder.logins, std::vector<std::string> { panel->userUUID() }) << "one report, after storing";
    auto stored = OptionsManager::manager().profileForUserUUID(panel->userUUID());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), "Nina");
    EXPECT_EQ(stored->age(), "41");
    // 62.5 in the step's units, kept in kilograms.
    EXPECT_NEAR(std::stod(stored->weight().value_or("0")), step->measuringSystem() == 0 ? 62.5 / 2.20462262 : 62.5, 1e-3);
    EXPECT_EQ(stored->group(), 1);
    EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(panel->userUUID(), "step one"));
    EXPECT_TRUE(driver.savePNG(screenshotPath("users-second-step.png")));
}

// The gender and units rows split the panel's table between caption and value and open their
// pickers from their accessory buttons, in both orientations.
TEST_F(SecondStepTest, GenderAndUnitsRowsOpenTheirPickersFromTheirButtons)
{
    struct Row {
        int row;
        double labelWidth;
        double valueWidth;
        char const* picker;
    };
    double const room = 550 - 74;
    Row const rows[] = { { 0, room / 3, 2 * room / 3 - 50, "Gender" }, { 4, room / 2, room / 2 - 50, "MeasuringSystem" } };
    for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
        bool portrait = orientation == UI::InterfaceOrientation::Portrait;
        SCOPED_TRACE(portrait ? "portrait" : "landscape");
        UI::Application::reset(orientation);
        auto step = show(std::make_shared<ProfileStep2Controller_iPad>());
        for (auto const& r : rows) {
            auto* cell = dynamic_cast<HXValueTableViewCell*>(cellAt(*step->tableView(), { 0, r.row }));
            ASSERT_NE(cell, nullptr) << r.row;
            EXPECT_NEAR(cell->labelWidth(), r.labelWidth, 1e-9) << r.row;
            EXPECT_NEAR(cell->valueWidth(), r.valueWidth, 1e-9) << r.row;
            auto* accessory = dynamic_cast<UI::Button*>(cell->accessoryView().get());
            ASSERT_NE(accessory, nullptr) << r.row;
            EXPECT_EQ(accessory->tag(), r.row);
            ASSERT_NE(cell->detailTextLabel(), nullptr);
            auto value = cell->detailTextLabel()->convertRect(cell->detailTextLabel()->bounds(), cell);
            EXPECT_LE(value.maxX(), accessory->frame().x()) << "the value runs on under the button";
            EXPECT_TRUE(TestSupport::showsWholeText(cell->textLabel())) << cell->textLabel().text();
            EXPECT_TRUE(TestSupport::showsWholeText(*cell->detailTextLabel())) << cell->detailTextLabel()->text();
        }
        EXPECT_TRUE(driver.savePNG(screenshotPath(portrait ? "users-second-step-portrait.png" : "users-second-step-landscape.png")));
        for (auto const& r : rows) {
            auto* cell = cellAt(*step->tableView(), { 0, r.row });
            ASSERT_TRUE(driver.tap(cell->accessoryView().get())) << r.row;
            driver.wait(1);
            auto* picker = dynamic_cast<SingleSelectController_iPad*>(navigation->topViewController());
            ASSERT_NE(picker, nullptr) << r.row;
            EXPECT_EQ(picker->title(), localized(r.picker));
            picker->leftNavigationButtonTapped();
            driver.wait(1);
            EXPECT_EQ(navigation->topViewController(), step.get());
        }
    }
}

TEST_F(SecondStepTest, PasswordScreenChecksTheStoredHash)
{
    auto uuid = addUser("Ola", "open sesame", "");
    auto screen = std::make_shared<PasswordController_iPad>();
    screen->setUserUUID(uuid);
    screen->setDelegate(&recorder);
    show(screen);
    EXPECT_FALSE(screen->forgotPasswordButton()) << "no reminder without an e-mail";
    auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(cellAt(*screen->tableView(), { 0, 0 }));
    ASSERT_NE(cell, nullptr);
    for (auto [typed, accepted] : { std::pair<char const*, bool> { "1", false }, { "Open sesame", false }, { "open sesame", true } }) {
        cell->valueTextField().setText(typed);
        screen->rightNavigationButtonTapped();
        ASSERT_TRUE(waitFor([&] { return !screen->isChecking(); }));
        EXPECT_EQ(recorder.logins.size(), accepted ? 1u : 0u) << typed;
        EXPECT_EQ(topAlertText(), accepted ? "" : englishText("PasswordIncorrectAlert")) << typed;
        dismissAlerts();
    }
}

}
