/*
 * Builds the registration form, moves its texts into the fields of the base class and, once they
 * pass the checks, stores a new or an edited profile. A text reaches its field only when its cell
 * ends editing, so validate() closes the open edit and then looks at the fields alone. Without a
 * password it goes straight to procceed(); with one it posts sendRequest(), which stores first and
 * mails after that. Since procceed() is virtual, a subclass's version runs on both paths.
 */
#include "ProfileStep1Controller.h"

#include "ProfilePasswords.h"
#include "UsersLook.h"
#include "ZelvoPasswordMailer.h"

#include <OptionsManager.h>
#include <foundation/RunLoop.h>
#include <helpers/NameLimits.h>
#include <ui/AlertView.h>

using UsersLook::localized;

void ProfileStep1Controller::loadView()
{
    ProfileStepController::loadView();
    setTitle(localized("NewProfile"));
    tableView()->setDataSource(this);
    tableView()->setDelegate(this);
    tableView()->setScrollEnabled(false);
    double width = view()->bounds().width();
    m_commentLabel = UsersLook::makeLabel({ 10, 190, width - 20, 80 }, localized("EmailDescriptionAlert"), UI::Font::boldSystemFont(12),
        UsersLook::CommentOrange);
    m_commentLabel->setShadow(UsersLook::DarkShadow, { 0, -1 });
    m_commentLabel->setNumberOfLines(0);
    view()->addSubview(m_commentLabel);
    // Placed from the e-mail label's frame: that one ends at 190 + 80 = 270, so this one starts at
    // 280 and follows if the other is moved.
    m_requiredLabel = UsersLook::makeLabel({ 10, m_commentLabel->frame().maxY() + 10, width - 20, 20 }, localized("ProfileRequiredField"),
        UI::Font::boldSystemFont(14), UsersLook::RequiredLilac);
    m_requiredLabel->setShadow(UsersLook::DarkShadow, { 0, -1 });
    view()->addSubview(m_requiredLabel);
}

std::shared_ptr<UI::TableViewCell> ProfileStep1Controller::cellForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    auto cell = std::make_shared<HXEditableValueTableViewCell>(this, std::string());
    cell->setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
    setupCell(*cell, indexPath);
    return cell;
}

void ProfileStep1Controller::setupCell(HXEditableValueTableViewCell& cell, UI::IndexPath indexPath)
{
    auto& field = cell.valueTextField();
    field.setTextColor(UsersLook::ValueGrey);
    field.setTextAlignment(UI::TextAlignment::Right);
    cell.textLabel().setTextColor(UsersLook::LabelColour);
    // Cells are reused: only the name's row takes a name as it will be stored.
    NameLimits::makeNameField(field, indexPath.row == 0);
    // These row numbers are the ones keepAccountRowText() uses to put the text back; a change to
    // one switch needs the same change in the other.
    switch (indexPath.row) {
    case 0:
        cell.textLabel().setText(localized("ProfileRequiredNameField"));
        field.setAutocapitalizationType(UI::TextField::AutocapitalizationType::Words);
        field.setText(name().value_or(""));
        break;
    case 1:
        cell.textLabel().setText(localized("Password"));
        field.setSecureTextEntry(true);
        field.setText(password().value_or(""));
        break;
    case 2:
        cell.textLabel().setText(localized("RepeatPassword"));
        field.setSecureTextEntry(true);
        field.setText(repeatPassword().value_or(""));
        break;
    case 3:
        cell.textLabel().setText(localized("Email"));
        field.setKeyboardType(UI::TextField::KeyboardType::EmailAddress);
        field.setText(email().value_or(""));
        break;
    default:
        break;
    }
}

void ProfileStep1Controller::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    if (auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(table.cellForRowAtIndexPath(indexPath)))
        cell->valueTextField().becomeFirstResponder();
}

void ProfileStep1Controller::didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell)
{
    // A cell the table no longer holds has no index path, and its text is dropped. The selection
    // is cleared before that check, so it does not stay behind in either case.
    auto indexPath = tableView()->indexPathForCell(&cell);
    clearSelectedCellIndexPath();
    if (!indexPath)
        return;
    keepAccountRowText(indexPath->row, cell.valueTextField().text());
}

void ProfileStep1Controller::validate()
{
    // A name still being typed has to reach name() before the checks below read it.
    endEditingSelectedCell();
    if (NameLimits::isBlankName(name())) {
        UsersLook::showAlert(localized("ProfileEnterNameAlert"));
        return;
    }
    bool hasPassword = password() && !password()->empty();
    bool hasRepeat = repeatPassword() && !repeatPassword()->empty();
    // Compared only when at least one of the two has text, because the optionals tell an unset
    // value from an empty one: unset against "" passes as no password, while "abc" against an
    // unset repeat is refused.
    if ((hasPassword || hasRepeat) && password() != repeatPassword()) {
        UsersLook::showAlert(localized("ProfilePasswordsDoNotMatchAlert"));
        return;
    }
    if (hasPassword) {
        // The address matters only with a password; without one the profile is stored whatever the
        // e-mail field holds.
        if (isBlank(email())) {
            UsersLook::showAlert(localized("ProfileEnterEmailAlert"));
            return;
        }
        if (!isWellFormedEmail(*email())) {
            UsersLook::showAlert(localized("ProfileCheckEmailAlert"));
            return;
        }
        // The request runs in a later turn, after this method has returned. The weak pointer makes
        // it do nothing if the controller is gone by then.
        std::weak_ptr<UI::ViewController> weak = weak_from_this();
        Foundation::RunLoop::main().performLater([weak] {
            if (auto self = std::dynamic_pointer_cast<ProfileStep1Controller>(weak.lock()))
                self->sendRequest();
        });
        return;
    }
    procceed();
}

void ProfileStep1Controller::sendRequest()
{
    // The welcome mail goes only with a profile that was saved: a refused one is never announced.
    if (!procceed())
        return;
    // The mail says that a password was set, never what it is.
    bool sent = ZelvoPasswordMailer::sendRegistration(name().value_or(""), email().value_or(""));
    // The profile is already stored here, so a failed mail changes the alert's text and nothing
    // else.
    auto alert = std::make_shared<UI::AlertView>("", localized(ProfilePasswords::mailAlertKey(sent)),
        nullptr, localized("OkButtonTitle"));
    alert->show();
}

bool ProfileStep1Controller::procceed()
{
    auto& manager = OptionsManager::manager();
    bool stored = false;
    // Options mean that an existing profile is edited. Otherwise one is created under userUUID(),
    // which gives the same id again when a refused profile is tried a second time.
    if (options())
        stored = manager.updateProfile(options(), name().value_or(""), email().value_or(""), password().value_or(""), group(),
            age().value_or(""), weight(), height(), measuringSystem());
    else
        stored = manager.createProfileWithUserUUID(userUUID(), name().value_or(""), email().value_or(""), password().value_or(""),
            group(), age().value_or(""), weight(), height(), measuringSystem());
    if (!stored)
        UsersLook::showRefusedProfile(options() ? manager.currentUserDirectory() : manager.userDirectoryWithUUID(userUUID()));
    return stored;
}
