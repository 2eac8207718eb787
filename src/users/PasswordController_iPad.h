/*
 * Extends the password table with a reminder button, a cancel path to the owner and a login that
 * is reported once.
 */
#pragma once

#include "PasswordController.h"
#include "PasswordControllerDelegate.h"

#include <ui/Button.h>

// The password screen with Cancel and, for a profile with an e-mail, Forgot Password.
class PasswordController_iPad : public PasswordController {
public:
    std::string className() const override { return "PasswordController_iPad"; }

    void loadView() override;
    std::string portraitBackgroundImageName() const override { return "modal_view_background.jpg"; }
    std::string landscapeBackgroundImageName() const override { return "modal_view_background.jpg"; }

    // Replaces the empty base version, so an accepted password reaches the user list's delegate.
    void loggedIn() override;
    void leftNavigationButtonTapped() override;

    PasswordControllerDelegate* passwordControllerDelegate() const { return m_passwordControllerDelegate; }
    void setPasswordControllerDelegate(PasswordControllerDelegate* delegate) { m_passwordControllerDelegate = delegate; }
    std::shared_ptr<UI::Button> const& forgotPasswordButton() const { return m_forgotPasswordButton; }

private:
    // Not owned: whoever sets it must keep it alive, or set null, while this screen can still call
    // it.
    PasswordControllerDelegate* m_passwordControllerDelegate { nullptr };
    // Null until loadView has run, and still null afterwards when the e-mail is empty.
    std::shared_ptr<UI::Button> m_forgotPasswordButton;
    bool m_loggedIn { false };
};
