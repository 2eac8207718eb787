/*
 * Edits a profile through a table of two sections, account rows and body rows, and can delete the
 * profile. Cells are filled from values held in the base class; when an edit ends, the row's text
 * goes back into those values, and save checks them in order before one call to the store.
 * m_passwordTyped tells a password field that was typed into from one that was only visited.
 * Deletion closes the user's stores, moves the folder aside and loads the user again if the move
 * fails.
 */
#include "ProfileController.h"

#include "UsersLook.h"

#include <AsanasManager.h>
#include <OptionsManager.h>
#include <ProgramsManager.h>
#include <controls/HXValueTableViewCell.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/UserDefaults.h>
#include <helpers/MeasuresConverter.h>
#include <helpers/NameLimits.h>
#include <shell/ShellServices.h>
#include <shell/ZelvoAppDelegate.h>

using UsersLook::localized;

namespace {

// The placeholder of a protected profile's empty password fields: the password stays unless changed.
constexpr char const* KeptPasswordPlaceholder = "\u2022\u2022\u2022\u2022\u2022\u2022";

}

// All four codes have a text, so a stored 2 or 3 is shown on the gender row as well. Any other
// code gives no value, which the row shows as empty text.
std::optional<std::string> ProfileController::textForGroup(int group)
{
    switch (group) {
    case 0:
        return localized("Male");
    case 1:
        return localized("Female");
    case 2:
        return localized("FemalePregnancy");
    case 3:
        return localized("FemaleLactation");
    default:
        return std::nullopt;
    }
}

std::optional<std::string> ProfileController::textForMeasuringSystem(int system)
{
    switch (system) {
    case 0:
        return localized("Imperial");
    case 1:
        return localized("Metric");
    default:
        return std::nullopt;
    }
}

void ProfileController::loadView()
{
    ProfileStepController::loadView();
    setTitle(localized("MoreRowProfile"));
    setOptions(OptionsManager::manager().profile());
    tableView()->setDataSource(this);
    tableView()->setDelegate(this);
}

void ProfileController::viewWillAppear(bool animated)
{
    ProfileStepController::viewWillAppear(animated);
    // Filling the rows again from the held values makes a choice from a picker visible on return.
    tableView()->reloadData();
}

std::shared_ptr<UI::TableViewCell> ProfileController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    std::shared_ptr<UI::TableViewCell> cell;
    // Gender (row 0) and measuring system (row 4) are chosen in a picker and only display a value;
    // the other rows are typed into.
    bool valueRow = indexPath.section == 1 && (indexPath.row == 0 || indexPath.row == 4);
    if (valueRow) {
        cell = table.dequeueReusableCellWithIdentifier("ValueCellIdentifier");
        if (!cell)
            cell = std::make_shared<HXValueTableViewCell>("ValueCellIdentifier");
    } else {
        // Made anew on each request, so the secure entry and the typing handler that setupCell
        // gives a password row are not carried over to another row.
        cell = std::make_shared<HXEditableValueTableViewCell>(this, std::string());
    }
    cell->setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
    setupCell(*cell, indexPath);
    return cell;
}

void ProfileController::setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath)
{
    cell.textLabel().setTextColor(UsersLook::LabelColour);
    // The kind of cell picks the branch, so it has to agree with the choice made in
    // cellForRowAtIndexPath. In the value branch any row but 0 is taken as the measuring system.
    auto* editable = dynamic_cast<HXEditableValueTableViewCell*>(&cell);
    if (!editable) {
        cell.setAccessoryType(UI::TableViewCell::AccessoryType::DisclosureIndicator);
        if (auto* detail = cell.detailTextLabel()) {
            detail->setTextColor(UsersLook::ValueGrey);
            detail->setTextAlignment(UI::TextAlignment::Right);
            detail->setFont(UI::Font::systemFont(16));
        }
        bool group = indexPath.row == 0;
        cell.textLabel().setText(localized(group ? "Gender" : "MeasuringSystem"));
        if (auto* detail = cell.detailTextLabel())
            detail->setText((group ? textForGroup(this->group()) : textForMeasuringSystem(measuringSystem())).value_or(""));
        return;
    }
    auto& field = editable->valueTextField();
    field.setTextColor(UsersLook::ValueGrey);
    field.setTextAlignment(UI::TextAlignment::Right);
    editable->dimensionLabel().setTextColor(UsersLook::ValueGrey);
    editable->dimensionLabel().setTextAlignment(UI::TextAlignment::Left);
    editable->dimensionLabel().setFont(UI::Font::systemFont(16));
    // Cells are reused: only the name's row takes a name as it will be stored, and only the body
    // measures take numbers.
    NameLimits::makeNameField(field, indexPath.section == 0 && indexPath.row == 0);
    editable->setNumberForm(std::nullopt);
    if (indexPath.section == 0) {
        static char const* const labels[] = { "Name", "Password", "RepeatPassword", "Email" };
        cell.textLabel().setText(localized(labels[indexPath.row]));
        switch (indexPath.row) {
        case 0:
            field.setText(name().value_or(""));
            break;
        case 1:
        case 2: {
            field.setSecureTextEntry(true);
            field.setText((indexPath.row == 1 ? password() : repeatPassword()).value_or(""));
            bool edited = indexPath.row == 1 ? passwordEdited() : repeatPasswordEdited();
            // The bullets are a placeholder and not text, so they can never be read back as a
            // password. They show only while a stored password exists and this field is unedited.
            field.setPlaceholder(hadPassword() && !edited ? KeptPasswordPlaceholder : "");
            std::weak_ptr<UI::ViewController> weak = weak_from_this();
            // The row is also the index into m_passwordTyped. Only 1 and 2 are used, so slot 0
            // stays false.
            int row = indexPath.row;
            field.addTarget(UI::Control::EditingChanged, [weak, row](UI::Control& control) {
                auto self = std::dynamic_pointer_cast<ProfileController>(weak.lock());
                if (!self)
                    return;
                self->m_passwordTyped[row] = true;
                // Once typed into, the field no longer stands for the kept password.
                if (auto* typed = dynamic_cast<UI::TextField*>(&control))
                    typed->setPlaceholder("");
            });
            break;
        }
        case 3:
            field.setKeyboardType(UI::TextField::KeyboardType::EmailAddress);
            field.setText(email().value_or(""));
            break;
        }
        return;
    }
    field.setKeyboardType(UI::TextField::KeyboardType::NumbersAndPunctuation);
    switch (indexPath.row) {
    case 1:
        cell.textLabel().setText(localized("Age"));
        // Digits and a separator, of which the whole years are kept.
        editable->setNumberForm(TypedNumber::Form::Decimal);
        // Text that was refused as a number is shown again in place of the held age, so the user
        // can correct what was typed.
        field.setText(refusedText(AgeRow).value_or(age().value_or("")));
        break;
    case 2:
        fillWeightRow(*editable, localized("Weight"));
        break;
    case 3:
        fillHeightRow(*editable, localized("Height"));
        break;
    }
}

void ProfileController::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    // An editable row takes the keyboard. A value row fails this cast and goes on to its picker
    // below.
    if (auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(table.cellForRowAtIndexPath(indexPath))) {
        cell->valueTextField().becomeFirstResponder();
        return;
    }
    if (indexPath.section == 1 && indexPath.row == 0)
        showGroupController();
    else if (indexPath.section == 1 && indexPath.row == 4)
        showMeasuringController();
}

void ProfileController::didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell)
{
    auto indexPath = tableView()->indexPathForCell(&cell);
    // Comes before the check for a row, so the selection is cleared even when the table no longer
    // knows the cell.
    clearSelectedCellIndexPath();
    if (!indexPath)
        return;
    auto text = cell.valueTextField().text();
    bool passwordRow = indexPath->section == 0 && (indexPath->row == 1 || indexPath->row == 2);
    if (passwordRow && !m_passwordTyped[indexPath->row])
        return;
    if (indexPath->section == 0)
        keepAccountRowText(indexPath->row, text);
    else
        keepNumberRowText(indexPath->row, text);
}

// The rules run in a fixed order and the first that fails ends the save, so the user gets one
// alert at a time. The store is called only after all of them have passed.
bool ProfileController::save()
{
    // Rows hand over their text when editing ends, so the row still being typed in must finish
    // first or its last change would be missing from the save.
    endEditingSelectedCell();
    auto fail = [](char const* key) {
        UsersLook::showAlert(localized(key));
        return false;
    };
    if (NameLimits::isBlankName(name()))
        return fail("ProfileEnterNameAlert");
    // An empty address passes here; whether one is required depends on the password change worked
    // out below.
    if (!isBlank(email()) && !isWellFormedEmail(*email()))
        return fail("ProfileCheckEmailAlert");
    // Each password field stands for the stored password until it is typed into, so a change needs
    // both: the same text in both sets it, both emptied removes it, and anything else is a mismatch.
    // An unprotected profile's stored password is the empty one, which an untouched field matches.
    auto fieldValue = [this](bool edited, std::optional<std::string> const& text) -> std::optional<std::string> {
        if (edited)
            return text.value_or("");
        if (!hadPassword())
            return std::string();
        return std::nullopt;
    };
    auto change = OptionsManager::PasswordChange::Keep;
    if (passwordEdited() || repeatPasswordEdited()) {
        auto typed = fieldValue(passwordEdited(), password());
        auto repeated = fieldValue(repeatPasswordEdited(), repeatPassword());
        if (!typed || !repeated || *typed != *repeated)
            return fail("ProfilePasswordsDoNotMatchAlert");
        // With both fields typed into and then emptied, a protected profile gets Remove. An
        // unprotected one stays at Keep, having nothing to remove.
        if (!typed->empty())
            change = OptionsManager::PasswordChange::Set;
        else if (hadPassword())
            change = OptionsManager::PasswordChange::Remove;
    }
    // A protected profile needs the address a forgotten password is mailed to, also when the
    // password is kept as it was.
    bool protectedAfterSave = change == OptionsManager::PasswordChange::Set
        || (change == OptionsManager::PasswordChange::Keep && hadPassword());
    if (protectedAfterSave && isBlank(email()))
        return fail("ProfileEnterEmailAlert");
    if (refuseUnreadNumbers())
        return false;
    if (!OptionsManager::manager().updateProfile(options(), name().value_or(""), email().value_or(""), change,
            password().value_or(""), group(), age().value_or(""), weight(), height(), measuringSystem())) {
        UsersLook::showRefusedProfile(OptionsManager::manager().currentUserDirectory());
        return false;
    }
    return true;
}

bool ProfileController::deleteProfile()
{
    auto& manager = OptionsManager::manager();
    // The id and the folder path are copied now because the managers are reset below, while the
    // move and a reload after a failed move still need them.
    auto uuid = manager.currentUserUUID();
    if (!uuid)
        return false;
    auto folder = manager.currentUserDirectory();
    // The last user goes first, so a start after an interrupted deletion shows the user list.
    auto& defaults = Foundation::UserDefaults::standard();
    // Remembered so that a failed deletion can put it back. It is null when no last user was
    // stored, and then nothing is written back.
    auto lastUser = defaults.object(NSUserDefaultsLastUserKey);
    defaults.remove(NSUserDefaultsLastUserKey);
    defaults.synchronize();
    auto& services = ShellServices::shared();
    services.helpDeskStopUpdate();
    services.helpDeskCancelRequests();
    // Every store of the user closes before its folder goes.
    ProgramsManager::update();
    AsanasManager::update();
    // The editor lets go of its profile before the manager is updated, so options() is null from
    // here until a failed deletion sets it again.
    setOptions(nullptr);
    OptionsManager::update();
    // The folder is first moved aside in one step, so a failure leaves the profile whole.
    auto aside = Foundation::Paths::join(Foundation::Paths::library(), ".deleted-" + *uuid);
    // A leftover from an earlier, interrupted deletion of the same user would stand in the way of
    // the move.
    Foundation::FileSystem::remove(aside);
    if (!Foundation::FileSystem::isDirectory(folder) || !Foundation::FileSystem::move(folder, aside)) {
        // The stores are closed by now, so the user has to be loaded again: through the
        // application when there is one, otherwise through the manager alone.
        if (auto* application = ZelvoAppDelegate::shared())
            application->loadUserWithUUID(*uuid);
        else
            OptionsManager::manager().loadUserProfileWithUUID(*uuid);
        // Taken from the manager after the reload, since the editor gave up its earlier profile
        // above.
        setOptions(OptionsManager::manager().profile());
        if (!lastUser.isNull()) {
            defaults.set(NSUserDefaultsLastUserKey, lastUser);
            defaults.synchronize();
        }
        UsersLook::showAlert(localized("ProfileDeleteErrorAlert"));
        return false;
    }
    Foundation::FileSystem::remove(aside);
    // Signing out waits until the folder has been moved, so a failed deletion leaves the user's
    // outside accounts signed in.
    services.facebookCleanup();
    services.socialSignout();
    return true;
}
