// Every field that takes a number, key by key in every language of the interface: what each key
// does to the field (a digit of any script, a separator where the field takes a fraction, "'" in
// feet and inches, nothing else), that a pasted text holding anything else is refused whole, and
// that the number so typed is what the screen then stores, without a word.
#include "UsersFixture.h"

#include <Asana.h>
#include <AsanasManager.h>
#include <EditItem.h>
#include <Options.h>
#include <helpers/TypedNumber.h>
#include <programs/EditPoseCell.h>
#include <programs/EditProgramView.h>
#include <programs/PersonalTeacherController.h>
#include <programs/ZelvoProgramForm_iPad.h>
#include <users/ProfileController_iPhone.h>
#include <users/ProfileStep2Controller_iPad.h>
#include <users/RelaxPoseOptionsController.h>
#include <users/TypedNumbers.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace UsersTest;
using Form = TypedNumber::Form;

namespace {

// Lends the table of fields a signed-in user and the helpers to open, type into and store a field.
// The helpers are public because the table's lambdas receive a NumberFieldsTest&, while a test
// body belongs to a class derived from it: C++ would not let them reach protected members through
// that reference.
class NumberFieldsTest : public UsersTestBase {
public:
    // For the table's rows, which open and store each field through the fixture.
    using UsersTestBase::dismissAlerts;
    using UsersTestBase::driver;
    using UsersTestBase::navigation;
    using UsersTestBase::show;

protected:
    // The order matters: the user is created and loaded first, then recorded as the last user, and
    // the managers are updated at the end, with that user already in place.
    void SetUp() override
    {
        UsersTestBase::SetUp();
        auto uuid = addUser("Numbers");
        ASSERT_TRUE(OptionsManager::manager().loadUserProfileWithUUID(uuid));
        Foundation::UserDefaults::standard().set("NSUserDefaultsLastUserKey", Foundation::Value(uuid));
        AsanasManager::update();
        ProgramsManager::update();
    }
    // The step view and its holder outlive a test body because they are fixture members, so they
    // are released here, before the base fixture takes down the rest. The language returns to
    // English even if a test stopped in the middle of another one.
    void TearDown() override
    {
        holder.reset();
        steps.reset();
        UI::Application::shared().makeFirstResponder(nullptr);
        Foundation::Strings::setPreferredLanguages({ "en" });
        UsersTestBase::TearDown();
    }

public:
    // Here 1 is metric and 0 is imperial. Call it before building a screen that takes its units
    // from the profile, as the openers below do.
    void setSystem(int system)
    {
        auto& options = OptionsManager::manager();
        options.profile()->setMeasurementSystem(system);
        options.saveProfile();
    }

    // Scrolls first, because a table need not have a cell for a row that is out of sight. The
    // result is null when there is no cell or it is of another type, and callers must check it.
    HXEditableValueTableViewCell* valueCell(UI::TableView& table, UI::IndexPath row)
    {
        table.scrollToRowAtIndexPath(row, UI::TableView::ScrollPosition::Middle, false);
        return dynamic_cast<HXEditableValueTableViewCell*>(cellAt(table, row));
    }

    // The field takes the keyboard and loses its text, key by key.
    void focusEmpty(UI::TextField& field)
    {
        // A field that is already being edited keeps its focus, so several sequences can be typed
        // in one session.
        if (!field.isEditing()) {
            ASSERT_TRUE(field.becomeFirstResponder());
        }
        ASSERT_TRUE(field.isEditing());
        // Emptying goes through the delete key, not setText, so the field's own handling of edits
        // runs each time. A refused deletion ends the loop through the ASSERT instead of spinning
        // forever.
        while (!field.text().empty())
            ASSERT_TRUE(driver.deleteBackward());
    }
    // Each string is one key press. An Arabic digit or separator takes two bytes in UTF-8, so
    // walking over the characters of a single string would split it.
    void keys(std::vector<std::string> const& typed)
    {
        for (auto const& key : typed)
            driver.type(key);
    }
    // A public way to the alert text for the lambdas of the table. It is empty when no alert
    // shows, which is what the tests compare with.
    static std::string topAlert() { return topAlertText(); }

    // Opening and storing a step are separate calls, so the view built by the first is kept here
    // for the second.
    std::shared_ptr<UI::ViewController> holder;
    std::shared_ptr<EditProgramView> steps;
};

// The language's decimal separator as a key.
std::string separatorOf(std::string const& language)
{
    return language == "en" ? "." : ",";
}

}

// Runs 21 fields in 6 languages, 126 passes, through the same keys. What a field should show
// depends on its form and, for the separator, on the language; its screen matters just for opening
// and storing.
TEST_F(NumberFieldsTest, EveryNumberFieldTakesOnlyWhatMakesItsNumber)
{
    // Each field: opened afresh in the language (its screen shown alone), what it takes key by key,
    // and how its screen stores what was typed: the number stored, in the unit typed.
    struct Field {
        std::string name;
        Form form;
        // Returns null when the field cannot be found. The pointer is not owned: the field belongs
        // to its screen, which must stay up while the test types.
        std::function<UI::TextField*(NumberFieldsTest&)> open;
        // An empty result means that the screen refused to save or was not found. A number comes
        // back in the unit typed, so one expected value serves metric and imperial rows alike.
        std::function<std::optional<double>(NumberFieldsTest&)> store;
    };
    // Returns a function for the table to call later, so row and system are captured by value. The
    // units go into the profile before the editor is built.
    auto profileEditor = [](UI::IndexPath row, int system) {
        return [row, system](NumberFieldsTest& t) -> UI::TextField* {
            t.setSystem(system);
            auto editor = t.show(std::make_shared<ProfileController_iPhone>());
            auto* cell = t.valueCell(*editor->tableView(), row);
            return cell ? &cell->valueTextField() : nullptr;
        };
    };
    // Finds the editor again on top of the stack, saves it, and turns the stored metric value back
    // into the unit typed. The default of -1 makes a missing age fail the comparison with 41.
    auto profileSave = [](int row) {
        return [row](NumberFieldsTest& t) -> std::optional<double> {
            auto* editor = dynamic_cast<ProfileController_iPhone*>(t.navigation->topViewController());
            if (!editor || !editor->save())
                return std::nullopt;
            auto profile = OptionsManager::manager().profile();
            bool imperial = profile->measurementSystem().value_or(1) == 0;
            if (row == 1)
                return double(std::stoi(profile->age().value_or("-1")));
            // Weight is stored as text in kilograms. Typed as 41 pounds it becomes about 18.6 kg,
            // and 18.6 * 2.2046 gives 41 again.
            if (row == 2)
                return double(TypedNumbers::weightKg(profile->weight().value_or("0"))) * (imperial ? 2.20462262 : 1);
            // Height is stored in centimetres: 5'11 is 71 inches or 180.34 cm, and dividing by
            // 2.54 returns 71.
            return profile->height().value_or(0) / (imperial ? 2.54 : 1);
        };
    };
    // The step holds its own name and unit system, so these are set on it and not on the current
    // profile. The table is reloaded afterwards so that its cells are made with those units.
    auto secondStep = [](int row, int system) {
        return [row, system](NumberFieldsTest& t) -> UI::TextField* {
            auto step = t.show(std::make_shared<ProfileStep2Controller_iPad>());
            step->setName(std::string("Registered"));
            step->setMeasuringSystem(system);
            step->tableView()->reloadData();
            auto* cell = t.valueCell(*step->tableView(), { 0, row });
            return cell ? &cell->valueTextField() : nullptr;
        };
    };
    auto secondStepFinish = [](int row) {
        return [row](NumberFieldsTest& t) -> std::optional<double> {
            auto* step = dynamic_cast<ProfileStep2Controller_iPad*>(t.navigation->topViewController());
            if (!step || !step->finish())
                return std::nullopt;
            // Finishing stores a new profile, which is looked up by the step's own user id. The
            // current profile is still the fixture's user and would show nothing of what was
            // typed.
            auto stored = OptionsManager::manager().profileForUserUUID(step->userUUID());
            if (!stored)
                return std::nullopt;
            bool imperial = step->measuringSystem() == 0;
            if (row == 1)
                return double(std::stoi(stored->age().value_or("-1")));
            if (row == 2)
                return std::stod(stored->weight().value_or("0")) * (imperial ? 2.20462262 : 1);
            return stored->height().value_or(0) / (imperial ? 2.54 : 1);
        };
    };
    // The two fields are members of the screen, not of table cells, so no scrolling is needed. The
    // units are metric, and the store function below converts nothing.
    auto finder = [](bool weight) {
        return [weight](NumberFieldsTest& t) -> UI::TextField* {
            t.setSystem(1);
            auto screen = t.show(std::make_shared<PersonalTeacherController>());
            return weight ? &screen->weightTextField() : &screen->ageTextField();
        };
    };
    auto finderSearch = [](bool weight) {
        return [weight](NumberFieldsTest& t) -> std::optional<double> {
            // Takes the bottom of the stack, not the top, so the finder is found even with another
            // screen above it.
            auto* screen = dynamic_cast<PersonalTeacherController*>(t.navigation->viewControllers().front().get());
            if (!screen)
                return std::nullopt;
            // The search gets both numbers: the field under test keeps what was typed and the
            // other one is filled in directly.
            auto& other = weight ? screen->ageTextField() : screen->weightTextField();
            other.setText("41");
            // The message is compared in the current language, since this runs once for each. Any
            // other alert is left standing, and the check for an empty alert after the store then
            // fails.
            screen->findButtonTouched();
            // A search that finds nothing says so; only that may show.
            if (NumberFieldsTest::topAlert() == Foundation::Strings::localized("PersonalZelvoTeacherProgramNotFound"))
                t.dismissAlerts();
            auto profile = OptionsManager::manager().profile();
            return weight ? std::stod(profile->weight().value_or("-1")) : double(std::stoi(profile->age().value_or("-1")));
        };
    };
    // Builds a view with a single step, whose one text field serves for seconds or breaths. The
    // item decides which: with a breath count of 3 the field is tested as breaths, without one as
    // seconds. Layout runs before the cell is fetched, because the table makes its cells then.
    auto step = [](bool breaths) {
        return [breaths](NumberFieldsTest& t) -> UI::TextField* {
            t.holder = std::make_shared<UI::ViewController>();
            UI::Application::shared().setRootViewController(t.holder);
            t.steps = std::make_shared<EditProgramView>();
            t.steps->setFrame({ 0, 0, 300, 700 });
            t.steps->setShowDuratons(true);
            t.holder->view()->addSubview(t.steps);
            EditItem item;
            item.setAsana(AsanasManager::manager().asanaWithIdentifier(std::string(breaths ? "46" : "1")));
            item.setBreathCount(breaths ? std::optional<int64_t>(3) : std::nullopt);
            item.setDuration(30);
            t.steps->setEditItems({ item });
            t.steps->reloadTable();
            t.holder->view()->layoutIfNeeded();
            auto* cell = dynamic_cast<EditPoseCell*>(t.steps->tableView().cellForRowAtIndexPath({ 0, 0 }));
            return cell ? &cell->durationTextField() : nullptr;
        };
    };
    // Ending the edit is what commits the number; false means that it was refused. The value is
    // read from the item, not from the field, so it proves that the number reached the data.
    auto stepCommit = [](bool breaths) {
        return [breaths](NumberFieldsTest& t) -> std::optional<double> {
            if (!t.steps->endEditing())
                return std::nullopt;
            auto const& item = t.steps->editItems().front();
            return double(breaths ? item.breathCount().value_or(-1) : item.duration().value_or(-1));
        };
    };
    // The row is given as a function of the form because an answer's position is known only once
    // the form has loaded its questions.
    auto requestForm = [](std::function<UI::IndexPath(ZelvoProgramForm&)> row, int system) {
        return [row, system](NumberFieldsTest& t) -> UI::TextField* {
            t.setSystem(system);
            auto form = t.show(std::make_shared<ZelvoProgramForm_iPad>());
            auto* cell = t.valueCell(*form->tableView(), row(*form));
            return cell ? &cell->valueTextField() : nullptr;
        };
    };
    // The first questionnaire answer of the type (1 whole, 2 decimal), as the bundle's questions give them.
    auto answerRow = [](int64_t type) {
        // Section 0 holds the form's fixed rows, so question group g is shown in section g + 1. A
        // match at item 2 of group 0 gives section 1, row 2.
        return [type](ZelvoProgramForm& form) -> UI::IndexPath {
            auto const& groups = form.groupedDataArray();
            for (size_t g = 0; g < groups.size(); ++g) {
                auto const& items = groups[g]["items"];
                for (size_t i = 0; i < items.size(); ++i) {
                    if (items.at(i)["type"].toInt() == type)
                        return { int(g) + 1, int(i) };
                }
            }
            return { -1, -1 };
        };
    };
    // Ignores the form, so that fixed rows and searched ones can be passed in the same way.
    auto fixedRow = [](int row) { return [row](ZelvoProgramForm&) { return UI::IndexPath { 0, row }; }; };
    auto requestKept = [](std::function<UI::IndexPath(ZelvoProgramForm&)> row) {
        return [row](NumberFieldsTest& t) -> std::optional<double> {
            auto* form = dynamic_cast<ZelvoProgramForm*>(t.navigation->topViewController());
            if (!form)
                return std::nullopt;
            // Nothing is saved here: taking the focus away ends the edit, and the form then holds
            // the value.
            UI::Application::shared().makeFirstResponder(nullptr);
            auto at = row(*form);
            bool imperial = form->measuringSystem() == 0;
            // Undoes the + 1 of answerRow to reach the group again. Answers carry no unit, so they
            // are returned before any conversion.
            if (at.section > 0)
                return form->groupedDataArray()[size_t(at.section - 1)]["items"].at(size_t(at.row))["value"].toDouble();
            if (at.row == 2)
                return double(std::stoi(form->age().value_or("-1")));
            if (at.row == 3)
                return form->weight() * (imperial ? 2.20462262 : 1);
            return form->height() / (imperial ? 2.54 : 1);
        };
    };
    // This screen is given its popover size before it is shown; its field is in row 1 of the first
    // section.
    auto relax = [](NumberFieldsTest& t) -> UI::TextField* {
        auto screen = std::make_shared<RelaxPoseOptionsController>();
        screen->setContentSizeForViewInPopover({ 320, 420 });
        t.show(screen);
        auto* cell = t.valueCell(*screen->tableView(), { 0, 1 });
        return cell ? &cell->valueTextField() : nullptr;
    };
    auto relaxKept = [](NumberFieldsTest&) -> std::optional<double> {
        UI::Application::shared().makeFirstResponder(nullptr);
        // The field takes minutes and the profile keeps seconds: 41 is stored as 2460, and 2460 /
        // 60 gives 41.
        return double(OptionsManager::manager().profile()->relaxPoseDuration().value_or(-1)) / 60;
    };

    // Each row must pair its form with the right system: feet and inches go with 0, and the store
    // function must be given the same row as the opener. Age is a decimal field in the profile
    // editor but a whole one elsewhere, so the editor's age shows 62.5 where the others show 625.
    std::vector<Field> const fields {
        { "profile editor, age", Form::Decimal, profileEditor({ 1, 1 }, 1), profileSave(1) },
        { "profile editor, weight", Form::Decimal, profileEditor({ 1, 2 }, 1), profileSave(2) },
        { "profile editor, weight in pounds", Form::Decimal, profileEditor({ 1, 2 }, 0), profileSave(2) },
        { "profile editor, height", Form::Decimal, profileEditor({ 1, 3 }, 1), profileSave(3) },
        { "profile editor, height in feet", Form::FeetAndInches, profileEditor({ 1, 3 }, 0), profileSave(3) },
        { "registration, age", Form::Whole, secondStep(1, 1), secondStepFinish(1) },
        { "registration, weight", Form::Decimal, secondStep(2, 1), secondStepFinish(2) },
        { "registration, weight in pounds", Form::Decimal, secondStep(2, 0), secondStepFinish(2) },
        { "registration, height", Form::Decimal, secondStep(3, 1), secondStepFinish(3) },
        { "registration, height in feet", Form::FeetAndInches, secondStep(3, 0), secondStepFinish(3) },
        { "relax minutes", Form::Whole, relax, relaxKept },
        { "program finder, age", Form::Whole, finder(false), finderSearch(false) },
        { "program finder, weight", Form::Decimal, finder(true), finderSearch(true) },
        { "step seconds", Form::Whole, step(false), stepCommit(false) },
        { "step breaths", Form::Whole, step(true), stepCommit(true) },
        { "request form, age", Form::Whole, requestForm(fixedRow(2), 1), requestKept(fixedRow(2)) },
        { "request form, weight", Form::Decimal, requestForm(fixedRow(3), 1), requestKept(fixedRow(3)) },
        { "request form, height", Form::Decimal, requestForm(fixedRow(4), 1), requestKept(fixedRow(4)) },
        { "request form, height in feet", Form::FeetAndInches, requestForm(fixedRow(4), 0), requestKept(fixedRow(4)) },
        { "request form, whole answer", Form::Whole, requestForm(answerRow(1), 1), requestKept(answerRow(1)) },
        { "request form, decimal answer", Form::Decimal, requestForm(answerRow(2), 1), requestKept(answerRow(2)) },
    };

    std::string const arabicDecimal = "\xD9\xAB";
    std::string const arabicFour = "\xD9\xA4";
    std::string const arabicOne = "\xD9\xA1";
    for (std::string language : { "en", "ru", "de", "es", "fr", "it" }) {
        for (auto const& field : fields) {
            SCOPED_TRACE(language + ": " + field.name);
            // Set before the screen is opened, so that the screen is built in this language.
            Foundation::Strings::setPreferredLanguages({ language });
            auto* text = field.open(*this);
            ASSERT_NE(text, nullptr);
            bool fraction = field.form == Form::Decimal;
            bool feet = field.form == Form::FeetAndInches;
            // Empties the field, presses the keys and compares the text. It works on the field
            // opened in this pass, so sequences follow one another without a new screen.
            auto typing = [&](std::vector<std::string> const& typed, std::string const& shown) {
                focusEmpty(*text);
                keys(typed);
                EXPECT_EQ(text->text(), shown) << "after the keys of \"" << shown << "\"";
            };
            // Letters, signs, spaces and exponents change nothing.
            typing({ "4", "a", "1", " ", "-", "e", "+", "x" }, "41");
            // One separator where the field takes a fraction: the point, the language's, and the
            // Arabic one in every language; a second one changes nothing. Feet and inches take "'"
            // alone.
            typing({ "6", "2", arabicDecimal, "5", ".", arabicDecimal }, fraction ? "62" + arabicDecimal + "5" : "625");
            // Where a separator is refused, the digits around it still count and close up to 625.
            // In the other fields the first separator stays and the second is dropped.
            typing({ "6", "2", separatorOf(language), "5", separatorOf(language) }, fraction ? "62" + separatorOf(language) + "5" : "625");
            // The point is taken in a comma language as well.
            typing({ "6", "2", ".", "5" }, fraction ? "62.5" : "625");
            // Checked in English alone, where the comma is not the language's separator. It is
            // refused even in a decimal field.
            if (language == "en")
                typing({ "6", "2", ",", "5" }, "625");
            // A feet field keeps the first mark and drops the second. The others drop both,
            // leaving 510.
            typing({ "5", "'", "1", "0", "'" }, feet ? "5'10" : "510");
            // Digits of any script, one script in a number.
            typing({ arabicFour, "1", arabicOne }, arabicFour + arabicOne);
            // A pasted text is taken whole or refused whole; a deletion is always taken.
            focusEmpty(*text);
            // The paste itself reports success; it is the empty field that shows the text was
            // refused, and not trimmed to 41.
            ASSERT_TRUE(driver.paste("4a1"));
            EXPECT_EQ(text->text(), "");
            // Each digit is acceptable alone, but the two scripts may not mix in one number.
            driver.paste("4" + arabicOne);
            EXPECT_EQ(text->text(), "");
            // Feet and inches refuse a point. The other forms get an empty paste here, which
            // leaves the field empty as well.
            driver.paste(feet ? "5.10" : "");
            EXPECT_EQ(text->text(), "");
            // A feet field takes 41 without a mark, so it shares the expected text of the whole
            // fields.
            driver.paste(fraction ? "62.5" : "41");
            EXPECT_EQ(text->text(), fraction ? "62.5" : "41");
            // Added at the end, this would give a decimal field a second separator and the other
            // forms their first. Both are refused whole, so the 5 does not slip in alone.
            driver.paste(".5");
            EXPECT_EQ(text->text(), fraction ? "62.5" : "41");
            ASSERT_TRUE(driver.deleteBackward());
            // A decimal field may end in its separator while it is being edited: refusing 62.
            // would make the last digit impossible to delete.
            EXPECT_EQ(text->text(), fraction ? "62." : "4");

            // What the keys leave is what the screen stores, without a word.
            if (feet) {
                // Five feet eleven is 5 * 12 + 11 = 71 inches, the number expected back below.
                typing({ "5", "'", "1", "a", "1" }, "5'11");
                auto stored = field.store(*this);
                ASSERT_TRUE(stored);
                EXPECT_NEAR(*stored, 71, 0.01);
            } else {
                typing({ "4", "a", "1" }, "41");
                // The field still has the focus when the screen stores, so the screen must take
                // the text of an edit that is not finished.
                auto stored = field.store(*this);
                ASSERT_TRUE(stored);
                // The tolerance absorbs the rounding of the trip through kilograms or centimetres
                // and back.
                EXPECT_NEAR(*stored, 41, 0.01);
            }
            EXPECT_EQ(topAlert(), "");
            dismissAlerts();
        }
    }
}

// German: "6 2 ٫ 5" typed key by key is 62.5 kg, never 625; heights in feet take whole inches only,
// and a step's 0 gives the step its seconds back without a word.
TEST_F(NumberFieldsTest, WhatTheKeysMakeIsStoredOrRefusedWithWhatIsWrong)
{
    // German writes a comma, so the Arabic separator typed below is neither the language's own nor
    // the point. If it were dropped, the weight would be stored as 625.
    Foundation::Strings::setPreferredLanguages({ "de" });
    setSystem(1);
    auto editor = show(std::make_shared<ProfileController_iPhone>());
    auto* weight = valueCell(*editor->tableView(), { 1, 2 });
    ASSERT_NE(weight, nullptr);
    focusEmpty(weight->valueTextField());
    keys({ "6", "2", "\xD9\xAB", "5" });
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(topAlert(), "");
    EXPECT_NEAR(TypedNumbers::weightKg(OptionsManager::manager().profile()->weight().value_or("0")), 62.5, 1e-3);

    Foundation::Strings::setPreferredLanguages({ "en" });
    setSystem(0);
    // Both readings of the height are cast to float, so the later exact comparison is between
    // values rounded in the same way.
    float heightBefore = float(OptionsManager::manager().profile()->height().value_or(0));
    // Both texts pass the keys and fail on saving. In 5'99 the inches are 99, and in 0'196 they
    // are 196; having no feet does not lift the limit of 11.
    for (auto const& typed : { std::vector<std::string> { "5", "'", "9", "9" }, std::vector<std::string> { "0", "'", "1", "9", "6" } }) {
        // A new editor for each text, so that the refused one before it leaves nothing in the
        // field.
        editor = show(std::make_shared<ProfileController_iPhone>());
        auto* height = valueCell(*editor->tableView(), { 1, 3 });
        ASSERT_NE(height, nullptr);
        focusEmpty(height->valueTextField());
        keys(typed);
        EXPECT_FALSE(editor->save());
        std::string shown = height->valueTextField().text();
        // The message quotes the text as it stands in the field, so it is read from there and not
        // joined from the keys.
        EXPECT_EQ(topAlert(), "Height: \u201c" + shown + "\u201d has more than 11 inches. Please type feet and inches such as 5'10.");
        dismissAlerts();
        EXPECT_EQ(float(OptionsManager::manager().profile()->height().value_or(0)), heightBefore) << "nothing is stored";
    }

    // A step's 0 (or 00) is no value: the step keeps its seconds, and nothing is said.
    holder = std::make_shared<UI::ViewController>();
    UI::Application::shared().setRootViewController(holder);
    steps = std::make_shared<EditProgramView>();
    steps->setFrame({ 0, 0, 300, 700 });
    steps->setShowDuratons(true);
    holder->view()->addSubview(steps);
    EditItem item;
    item.setAsana(AsanasManager::manager().asanaWithIdentifier(std::string("1")));
    item.setDuration(30);
    steps->setEditItems({ item });
    steps->reloadTable();
    holder->view()->layoutIfNeeded();
    auto* row = dynamic_cast<EditPoseCell*>(steps->tableView().cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_NE(row, nullptr);
    // A second pass with two zeros shows that the rule goes by the value, not by the text 0.
    for (auto const& typed : { std::vector<std::string> { "0" }, std::vector<std::string> { "0", "0" } }) {
        focusEmpty(row->durationTextField());
        keys(typed);
        // Unlike the heights above, this commit succeeds: the item keeps its 30 and the field is
        // written back to 30, so what is shown and what is stored agree again.
        EXPECT_TRUE(steps->endEditing());
        EXPECT_EQ(topAlert(), "");
        EXPECT_EQ(steps->editItems().front().duration(), 30);
        EXPECT_EQ(row->durationTextField().text(), "30");
    }
    // Above the range it is refused with the range.
    focusEmpty(row->durationTextField());
    // One more than the upper limit of 3600, the smallest number refused for being too large.
    keys({ "3", "6", "0", "1" });
    EXPECT_FALSE(steps->endEditing());
    // Just the range is looked for, not the whole message. The spaces between number and unit are
    // non-breaking, so a search with plain ones would find nothing.
    EXPECT_NE(topAlert().find("from 1\u00A0sec to 3600\u00A0sec"), std::string::npos) << topAlert();
    dismissAlerts();
    // The refused number has not reached the item, which still holds the seconds it started with.
    EXPECT_EQ(steps->editItems().front().duration(), 30);
}
