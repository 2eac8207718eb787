#pragma once

#include "PasswordControllerDelegate.h"

#include <screens/HXViewController.h>
#include <ui/ImageView.h>
#include <ui/TextField.h>

class UserListDelegate;

// The password prompt over the user list: Done checks the typed password against the stored hash
// of the chosen user (off the main thread, behind a dim view); Forgot Password mails a new
// temporary password.
class PasswordControllerForPopover : public HXViewController, public UI::TextFieldDelegate {
public:
    PasswordControllerForPopover();
    std::string className() const override { return "PasswordControllerForPopover"; }

    void loadView() override;
    void viewDidLoad() override;

    void rightNavigationButtonTapped() override;
    void leftNavigationButtonTapped() override;
    bool textFieldShouldReturn(UI::TextField&) override;

    void forgotPassword();
    void loggedIn();
    // Whether a check is running (the dim view is up).
    bool isChecking() const { return m_checking; }

    std::string const& username() const { return m_username; }
    void setUsername(std::string name) { m_username = std::move(name); }
    std::string const& email() const { return m_email; }
    void setEmail(std::string email) { m_email = std::move(email); }
    std::string const& userUUID() const { return m_userUUID; }
    void setUserUUID(std::string uuid) { m_userUUID = std::move(uuid); }
    UserListDelegate* delegate() const { return m_delegate; }
    void setDelegate(UserListDelegate* delegate) { m_delegate = delegate; }
    PasswordControllerDelegate* passwordControllerDelegate() const { return m_passwordControllerDelegate; }
    void setPasswordControllerDelegate(PasswordControllerDelegate* delegate) { m_passwordControllerDelegate = delegate; }
    std::shared_ptr<UI::TextField> const& textField() const { return m_textField; }

private:
    void checkFinished(bool accepted);

    std::string m_username;
    std::string m_email;
    std::string m_userUUID;
    UserListDelegate* m_delegate { nullptr };
    PasswordControllerDelegate* m_passwordControllerDelegate { nullptr };
    std::shared_ptr<UI::TextField> m_textField;
    std::shared_ptr<UI::ImageView> m_fieldBackground;
    bool m_checking { false };
    bool m_loggedIn { false };
};
