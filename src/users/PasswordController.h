#pragma once

#include <controls/HXEditableValueTableViewCell.h>
#include <screens/HXViewController.h>
#include <ui/TableView.h>

class UserListDelegate;

// A password screen in a table: Done checks the typed password against the stored hash of the user
// (off the main thread, behind a dim view), and a reminder mails a new temporary password. Nothing
// opens it; it stands ready beside the popover prompt.
class PasswordController : public HXViewController, public UI::TableViewDataSource, public UI::TableViewDelegate,
                           public HXEditableValueTableViewCellDelegate {
public:
    ~PasswordController() override;
    std::string className() const override { return "PasswordController"; }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation o) override { return o == UI::InterfaceOrientation::Portrait; }

    int numberOfRowsInSection(UI::TableView&, int) override { return 1; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;

    void rightNavigationButtonTapped() override;
    void forgotPassword();
    virtual void loggedIn() { }
    bool isChecking() const { return m_checking; }

    std::string const& username() const { return m_username; }
    void setUsername(std::string name) { m_username = std::move(name); }
    std::string const& email() const { return m_email; }
    void setEmail(std::string email) { m_email = std::move(email); }
    std::string const& userUUID() const { return m_userUUID; }
    void setUserUUID(std::string uuid) { m_userUUID = std::move(uuid); }
    UserListDelegate* delegate() const { return m_delegate; }
    void setDelegate(UserListDelegate* delegate) { m_delegate = delegate; }
    std::shared_ptr<UI::TableView> const& tableView() const { return m_tableView; }

protected:
    std::shared_ptr<UI::TableView> m_tableView;

private:
    std::shared_ptr<HXEditableValueTableViewCell> m_cell;
    std::string m_username;
    std::string m_email;
    std::string m_userUUID;
    UserListDelegate* m_delegate { nullptr };
    bool m_checking { false };
};
