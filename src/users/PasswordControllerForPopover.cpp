/*
 * Builds a one-row secure field with two bar buttons and drives a single login from it. Return and
 * the right button both start a check, whose answer comes back through checkFinished; an accepted
 * one goes on to loggedIn. Two flags order this: m_checking holds off a second check or a reminder
 * while one runs, and m_loggedIn lets a success be reported only once.
 */
#include "PasswordControllerForPopover.h"

#include "ProfilePasswords.h"
#include "UsersLook.h"

#include <shell/UserListDelegate.h>
#include <ui/AlertView.h>
#include <ui/Image.h>

using UsersLook::localized;

// The field and its background are made here, not in loadView, so textField() returns a real field
// before the view is loaded. The 320-point widths are provisional; loadView fits them to the
// content view.
PasswordControllerForPopover::PasswordControllerForPopover()
{
    m_fieldBackground = std::make_shared<UI::ImageView>(UI::Rect { 0, 0, 320, 31 });
    auto image = UI::Image::imageNamed("registration_password_popover_background.png");
    m_fieldBackground->setImage(image ? image->stretchableImage(14, 14) : nullptr);
    m_fieldBackground->setAutoresizingMask(UI::View::FlexibleWidth);
    m_textField = std::make_shared<UI::TextField>(UI::Rect { 10, 0, 300, 31 });
    m_textField->setSecureTextEntry(true);
    m_textField->setBorderStyle(UI::TextField::BorderStyle::None);
    m_textField->setContentVerticalAlignment(UI::Control::ContentVerticalAlignment::Center);
    m_textField->setFont(UI::Font::systemFont(16));
    m_textField->setAutocorrectionType(UI::TextField::AutocorrectionType::No);
    m_textField->setAutoresizingMask(UI::View::FlexibleWidth);
    m_textField->setDelegate(this);
    setContentSizeForViewInPopover({ 320, 31 });
}

void PasswordControllerForPopover::loadView()
{
    HXViewController::loadView();
    view()->setFrame({ 0, 0, 320, 31 });
    auto width = contentView()->bounds().width();
    // The field keeps 10 points free on both sides: a 320-point content view gives it x 10 and
    // width 300.
    m_fieldBackground->setFrame({ 0, 0, width, 31 });
    m_textField->setFrame({ 10, 0, width - 20, 31 });
    contentView()->addSubview(m_fieldBackground);
    contentView()->addSubview(m_textField);
    addLeftStandardNavigationButtonWithText(localized("ForgotPassword"));
    addRightStandardNavigationButtonWithText(localized("DoneButtonTitle"));
}

void PasswordControllerForPopover::viewDidLoad()
{
    HXViewController::viewDidLoad();
    m_textField->becomeFirstResponder();
}

bool PasswordControllerForPopover::textFieldShouldReturn(UI::TextField&)
{
    rightNavigationButtonTapped();
    return false;
}

void PasswordControllerForPopover::rightNavigationButtonTapped()
{
    // A login already reported also blocks the button, since the popover may stay on screen for a
    // while after loggedIn.
    if (m_checking || m_loggedIn)
        return;
    m_checking = true;
    showDimView();
    // The check may outlast the popover. Holding it weakly lets the popover go, and the answer is
    // then dropped.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    ProfilePasswords::check(m_userUUID, m_textField->text(), weak, [weak](bool accepted) {
        if (auto self = std::dynamic_pointer_cast<PasswordControllerForPopover>(weak.lock()))
            self->checkFinished(accepted);
    });
}

void PasswordControllerForPopover::checkFinished(bool accepted)
{
    // Cleared before the answer is acted on, so after a wrong password the user can try again at
    // once.
    m_checking = false;
    hideDimView();
    if (accepted) {
        loggedIn();
        return;
    }
    UsersLook::showAlert(localized("PasswordIncorrectAlert"));
}

void PasswordControllerForPopover::leftNavigationButtonTapped()
{
    forgotPassword();
}

void PasswordControllerForPopover::forgotPassword()
{
    if (m_checking)
        return;
    bool sent = ProfilePasswords::remind(m_userUUID, m_username, m_email);
    UsersLook::showAlert(localized(ProfilePasswords::mailAlertKey(sent)));
}

void PasswordControllerForPopover::loggedIn()
{
    if (m_loggedIn)
        return;
    // Set before the delegates are called, so a call that leads back here stops at the guard
    // above.
    m_loggedIn = true;
    // The popover's owner may let this screen go when it closes the popover.
    auto self = shared_from_this();
    if (m_passwordControllerDelegate)
        m_passwordControllerDelegate->cancelPasswordController();
    if (m_delegate)
        m_delegate->didLoginWithProfileController(this, m_userUUID);
}
