/*
 * Adds a reminder button at the bottom of the inherited password table and passes the outcome on:
 * a login to the user list's delegate, a cancel to the popover's owner.
 */
#include "PasswordController_iPad.h"

#include "UsersLook.h"

#include <shell/UserListDelegate.h>

using UsersLook::localized;

// The address is read once, here, so setEmail has to come before the view loads for the reminder
// button to appear.
void PasswordController_iPad::loadView()
{
    PasswordController::loadView();
    if (email().empty())
        return;
    auto bounds = view()->bounds();
    // Centred on whole points: a view 541 wide gives (541 - 160) / 2 = 190.5, cut to 190.
    m_forgotPasswordButton = UsersLook::makeWideButton({ double(int((bounds.width() - 160) / 2)), bounds.height() - 50, 160, 0 },
        localized("ForgotPassword"), "myprograms_add_normal.png", "myprograms_add_highlighted.png");
    m_forgotPasswordButton->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin | UI::View::FlexibleTopMargin);
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_forgotPasswordButton->addTarget(UI::Control::TouchUpInside, [weak](UI::Control&) {
        if (auto self = std::dynamic_pointer_cast<PasswordController_iPad>(weak.lock()))
            self->forgotPassword();
    });
    view()->addSubview(m_forgotPasswordButton);
    m_tableView->setBackgroundView(nullptr);
    addLeftStandardNavigationButtonWithText(localized("CancelButtonTitle"));
}

void PasswordController_iPad::loggedIn()
{
    if (m_loggedIn)
        return;
    // Set before the delegate is called, so a repeated call cannot report the login twice.
    m_loggedIn = true;
    if (delegate())
        delegate()->didLoginWithProfileController(this, userUUID());
}

void PasswordController_iPad::leftNavigationButtonTapped()
{
    if (m_passwordControllerDelegate)
        m_passwordControllerDelegate->cancelPasswordController();
}
