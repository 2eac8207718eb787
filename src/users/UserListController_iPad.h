#pragma once

#include "PasswordControllerDelegate.h"
#include "UserListController.h"

#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/PopoverController.h>

// The user list as the application presents it: a centred panel with the title, the sign-up
// button and the list; a protected profile asks for its password in a popover below its row.
class UserListController_iPad : public UserListController, public UI::PopoverControllerDelegate, public PasswordControllerDelegate {
public:
    ~UserListController_iPad() override;
    std::string className() const override { return "UserListController_iPad"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    std::string portraitBackgroundImageName() const override { return "user_list_background_portrait.jpg"; }
    std::string landscapeBackgroundImageName() const override { return "user_list_background_landscape.jpg"; }

    void createUser() override;
    void loginWithUser(UserEntry const& entry) override;
    void loggedInWithUserUUID(std::string const& uuid) override;
    void cancelPasswordController() override;

    std::shared_ptr<UI::PopoverController> const& activePopoverController() const { return m_activePopoverController; }
    void setActivePopoverController(std::shared_ptr<UI::PopoverController> popover) { m_activePopoverController = std::move(popover); }
    std::shared_ptr<UI::ImageView> const& panel() const { return m_panel; }

private:
    std::shared_ptr<UI::ImageView> m_panel;
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::Label> m_descriptionLabel;
    std::shared_ptr<UI::PopoverController> m_activePopoverController;
};
