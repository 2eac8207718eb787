#pragma once

#include <UserListDelegate.h>

#include <OptionsManager.h>
#include <screens/BaseController.h>

#include <ui/AlertView.h>
#include <ui/Button.h>

#include <vector>

// A plain user list for the shell's tests, which run without the users' screens: one button for each
// user of the device and a "New user" button that makes a profile through the options manager. A
// protected profile opens only with its password. A login is reported to the delegate.
class StandInUserListController : public BaseController, public UI::AlertViewDelegate {
public:
    explicit StandInUserListController(UserListDelegate* delegate);
    std::string className() const override { return "UserListController_iPad"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void setUserList(std::vector<UserEntry> users);
    std::vector<UserEntry> const& userList() const { return m_users; }
    void setDelegate(UserListDelegate* delegate) { m_delegate = delegate; }

    void loadView() override;
    void layoutPortrait() override;
    void layoutLandscape() override;

    void userTapped(size_t index);
    void newUserTapped();
    void clickedButtonAtIndex(UI::AlertView& alert, int buttonIndex) override;

private:
    void rebuildButtons();
    void layoutButtons();
    void login(std::string const& uuid);

    UserListDelegate* m_delegate { nullptr };
    std::vector<UserEntry> m_users;
    std::vector<std::shared_ptr<UI::Button>> m_buttons;
    std::shared_ptr<UI::Button> m_newUserButton;
    std::string m_pendingUUID;
};
