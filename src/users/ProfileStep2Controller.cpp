/*
 * Edits the body data of a profile and stores it together with the name, e-mail and password the
 * controller was given. Rows 0 and 4 are choices opened through virtual hooks; rows 1 to 3 are
 * typed numbers, handed to the base class when their editing ends. A text that does not read as a
 * number stays there as refused, is shown again in its cell and holds validate() back. After a
 * successful store validate() calls procceed(), an empty hook at this level.
 */
#include "ProfileStep2Controller.h"

#include <foundation/Value.h>
#include "UsersLook.h"

#include <OptionsManager.h>
#include <controls/HXValueTableViewCell.h>
#include <helpers/MeasuresConverter.h>

using UsersLook::localized;

// Turns a group number into its label. Other numbers give nullopt, which the callers turn into an
// empty text.
std::optional<std::string> ProfileStep2Controller::textForGroup(int group)
{
    switch (group) {
    case 0:
        return localized("Male");
    case 1:
        return localized("Female");
    case 2:
        return std::string("Female (Pregnancy)");
    case 3:
        return std::string("Female (Lactation)");
    default:
        return std::nullopt;
    }
}

std::optional<std::string> ProfileStep2Controller::textForMeasuringSystem(int system)
{
    // The same two numbers that ProfileStepController::loadView() chooses between by country.
    if (system == 0)
        return localized("Imperial");
    if (system == 1)
        return localized("Metric");
    return std::nullopt;
}

void ProfileStep2Controller::loadView()
{
    ProfileStepController::loadView();
    setTitle(localized("NewProfile"));
    tableView()->setDataSource(this);
    tableView()->setDelegate(this);
    tableView()->setScrollEnabled(false);
    m_requiredLabel = UsersLook::makeLabel({}, localized("ProfileRequiredField"), UI::Font::boldSystemFont(14), UsersLook::RequiredLilac);
    m_requiredLabel->setShadow(UsersLook::DarkShadow, { 0, -1 });
    view()->addSubview(m_requiredLabel);
    // Starting values, which viewDidLoad() then replaces with those an existing profile has. A
    // weight, age or group set on the controller before its view loads is overwritten here.
    setWeight(0);
    setAge(std::string("0"));
    setGroup(1);
}

std::shared_ptr<UI::TableViewCell> ProfileStep2Controller::cellForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    std::shared_ptr<UI::TableViewCell> cell;
    // The kind of cell decides how the row behaves later: setupCell() and
    // didSelectRowAtIndexPath() test for an editable cell first and look at the row number after
    // that.
    if (indexPath.row == 0 || indexPath.row == 4)
        cell = std::make_shared<HXValueTableViewCell>(std::string());
    else
        cell = std::make_shared<HXEditableValueTableViewCell>(this, std::string());
    cell->setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
    setupCell(*cell, indexPath);
    return cell;
}

void ProfileStep2Controller::setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath)
{
    cell.textLabel().setTextColor(UsersLook::LabelColour);
    auto* editable = dynamic_cast<HXEditableValueTableViewCell*>(&cell);
    // Only rows 0 and 4 get a cell that is not editable, so one flag is enough to tell gender from
    // measuring system.
    if (!editable) {
        cell.setAccessoryType(UI::TableViewCell::AccessoryType::DisclosureIndicator);
        bool group = indexPath.row == 0;
        cell.textLabel().setText(localized(group ? "Gender" : "MeasuringSystem"));
        if (auto* detail = cell.detailTextLabel()) {
            detail->setTextColor(UsersLook::ValueGrey);
            detail->setTextAlignment(UI::TextAlignment::Right);
            if (!group)
                detail->setFont(UI::Font::systemFont(16));
            detail->setText((group ? textForGroup(this->group()) : textForMeasuringSystem(measuringSystem())).value_or(""));
        }
        return;
    }
    auto& field = editable->valueTextField();
    field.setTextColor(UsersLook::ValueGrey);
    field.setTextAlignment(UI::TextAlignment::Right);
    field.setKeyboardType(UI::TextField::KeyboardType::NumbersAndPunctuation);
    editable->dimensionLabel().setTextColor(UsersLook::ValueGrey);
    switch (indexPath.row) {
    case 1:
        cell.textLabel().setText(localized("ProfileRequiredAgeField"));
        editable->setNumberForm(TypedNumber::Form::Whole);
        // A refused text goes back as it was typed, so that it can be corrected. Otherwise the
        // kept age is shown as a whole number, with 0 for an age that was not set.
        field.setText(refusedText(AgeRow).value_or(std::to_string(Foundation::leadingInteger(age().value_or("0")))));
        break;
    case 2:
        fillWeightRow(*editable, localized("ProfileRequiredWeightField"));
        break;
    case 3:
        fillHeightRow(*editable, localized("ProfileRequiredHeightField"));
        break;
    }
}

void ProfileStep2Controller::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    if (auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(table.cellForRowAtIndexPath(indexPath))) {
        cell->valueTextField().becomeFirstResponder();
        return;
    }
    // Reached only by rows without a text field, which open a choice instead of taking the focus.
    if (indexPath.row == 0)
        showGroupController();
    else if (indexPath.row == 4)
        showMeasuringController();
}

void ProfileStep2Controller::didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell)
{
    auto indexPath = tableView()->indexPathForCell(&cell);
    clearSelectedCellIndexPath();
    if (!indexPath)
        return;
    auto text = cell.valueTextField().text();
    // The result is not needed here: a refused text is remembered by the base class and reported
    // by validate(), so moving between the fields raises no alert.
    keepNumberRowText(indexPath->row, text);
}

bool ProfileStep2Controller::validate()
{
    // Must come before the refused rows are looked at, since the number still being edited is read
    // only when its cell ends editing.
    endEditingSelectedCell();
    if (refuseUnreadNumbers())
        return false;
    auto& manager = OptionsManager::manager();
    bool stored = false;
    // The first step's password, if any, is set here; an edited profile keeps its own otherwise.
    auto change = password() && !password()->empty() ? OptionsManager::PasswordChange::Set : OptionsManager::PasswordChange::Keep;
    if (options())
        stored = manager.updateProfile(options(), name().value_or(""), email().value_or(""), change, password().value_or(""), group(),
            age().value_or(""), weight(), height(), measuringSystem());
    else
        stored = manager.createProfileWithUserUUID(userUUID(), name().value_or(""), email().value_or(""), password().value_or(""), group(),
            age().value_or(""), weight(), height(), measuringSystem());
    if (!stored) {
        UsersLook::showRefusedProfile(options() ? manager.currentUserDirectory() : manager.userDirectoryWithUUID(userUUID()));
        return false;
    }
    // Reached only after a successful store, so an override can count on the profile being there.
    procceed();
    return true;
}
