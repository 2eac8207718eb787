#pragma once

#include <screens/HXBaseViewController.h>
#include <ui/Label.h>
#include <ui/TextField.h>

#include <memory>
#include <string>

class HXZendeskRegisterViewController;

// Told when the user has registered an e-mail address for live support.
class HXZendeskRegisterViewControllerDelegate {
public:
    virtual ~HXZendeskRegisterViewControllerDelegate() = default;
    virtual void zendeskRegisterViewController(HXZendeskRegisterViewController&, std::string const& /*email*/) { }
};

// Asks for the e-mail address support answers to. A valid address goes to the help-desk client,
// which starts polling, and then to the delegate.
class HXZendeskRegisterViewController : public HXBaseViewController, public UI::TextFieldDelegate {
public:
    HXZendeskRegisterViewController();
    std::string className() const override { return "HXZendeskRegisterViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool textFieldShouldReturn(UI::TextField& textField) override;
    void rightNavigationButtonTapped() override;
    // Takes the keyboard away, then checks the e-mail: an empty or invalid one gets an alert.
    bool registerEmail();
    // The whole text must be an e-mail address by the application's rule.
    static bool isEmailValid(std::string const& email);

    std::string const& email() const { return m_email; }
    void setEmail(std::string email) { m_email = std::move(email); }
    HXZendeskRegisterViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(HXZendeskRegisterViewControllerDelegate* delegate) { m_delegate = delegate; }
    std::shared_ptr<UI::Label> const& registerLabel() const { return m_registerLabel; }
    std::shared_ptr<UI::TextField> const& registerTextField() const { return m_registerTextField; }

private:
    std::shared_ptr<UI::Label> m_registerLabel;
    std::shared_ptr<UI::TextField> m_registerTextField;
    std::string m_email;
    HXZendeskRegisterViewControllerDelegate* m_delegate { nullptr };
};
