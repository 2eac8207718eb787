#pragma once

#include <OptionsManager.h>
#include <screens/HXViewController.h>
#include <ui/Button.h>
#include <ui/TableView.h>

#include <vector>

class UserListDelegate;

// The list of the device's users: a row per profile and a last row that registers a new one, plus
// the social-network sign-up. Creating, the password login and the direct login are hooks that the
// tablet screen fills. Every way ends in one login report to the delegate.
class UserListController : public HXViewController, public UI::TableViewDataSource, public UI::TableViewDelegate {
public:
    UserListController();
    ~UserListController() override;
    std::string className() const override { return "UserListController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation o) override { return o == UI::InterfaceOrientation::Portrait; }

    int numberOfRowsInSection(UI::TableView&, int) override { return int(m_userList.size()) + 1; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    UI::TableViewCellEditingStyle editingStyleForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void commitEditingStyle(UI::TableView&, UI::TableViewCellEditingStyle style, UI::IndexPath indexPath) override;

    // Hooks.
    virtual void createUser() { }
    virtual void loginWithUser(UserEntry const&) { }
    virtual void loggedInWithUserUUID(std::string const&) { }

    // The social-network sign-up: forgets the earlier login, then asks for the about-me data.
    void fbButtonTouched();
    // Creates the profile from the about-me answer and logs it in. An answer nobody waits for (a
    // late or repeated one, or one for a list no longer shown) is ignored.
    void aboutMeDidLoad(Foundation::Value const& aboutMe);
    bool isWaitingForAboutMe() const { return m_waitingForAboutMe; }

    std::vector<UserEntry> const& userList() const { return m_userList; }
    void setUserList(std::vector<UserEntry> users);
    UserListDelegate* delegate() const { return m_delegate; }
    void setDelegate(UserListDelegate* delegate) { m_delegate = delegate; }
    std::shared_ptr<UI::TableView> const& tableView() const { return m_tableView; }
    std::shared_ptr<UI::Button> const& fbButton() const { return m_fbButton; }

protected:
    std::shared_ptr<UI::TableView> m_tableView;
    std::shared_ptr<UI::Button> m_fbButton;

private:
    std::vector<UserEntry> m_userList;
    UserListDelegate* m_delegate { nullptr };
    bool m_waitingForAboutMe { false };
};
