/*
 * Lays the base class's table and sign-up button out on a fixed-size panel and fills the three
 * login hooks. Creating pushes the first profile step, a direct login goes straight to the
 * delegate, and a protected profile gets a password prompt in a popover. m_activePopoverController
 * holds that popover: loginWithUser closes an earlier one before it presents the next, and
 * cancelPasswordController empties the member.
 */
#include "UserListController_iPad.h"

#include "PasswordControllerForPopover.h"
#include "ProfileStep1Controller_iPad.h"
#include "UsersLook.h"

#include <screens/HXNavigationController.h>
#include <shell/UserListDelegate.h>
#include <ui/NavigationController.h>

using UsersLook::localized;

UserListController_iPad::~UserListController_iPad()
{
    // The popover and the prompt inside it both point back to this screen and may outlive it, so
    // both pointers are cleared. The prompt is looked up as the top controller of the popover's
    // navigation; if something else is there, the casts give null and nothing is done.
    if (m_activePopoverController) {
        m_activePopoverController->setDelegate(nullptr);
        if (auto content = std::dynamic_pointer_cast<UI::NavigationController>(m_activePopoverController->contentViewController())) {
            if (auto* prompt = dynamic_cast<PasswordControllerForPopover*>(content->topViewController()))
                prompt->setPasswordControllerDelegate(nullptr);
        }
    }
}

void UserListController_iPad::loadView()
{
    UserListController::loadView();
    setTitle(localized("Zelvo"));
    auto bounds = view()->bounds();
    // Centred by halving what the panel leaves free: in bounds of 768 by 1024 its origin is (72,
    // 180.5). The flexible margins keep it centred when the bounds change.
    m_panel = std::make_shared<UI::ImageView>(UI::Rect { (bounds.width() - 624) / 2, (bounds.height() - 663) / 2, 624, 663 });
    m_panel->setAutoresizingMask(UI::View::FlexibleMargins);
    m_panel->setUserInteractionEnabled(true);
    view()->addSubview(m_panel);
    double width = m_panel->bounds().width();

    if (m_fbButton) {
        auto fbFrame = m_fbButton->frame();
        // The cast to int drops the fraction so the button starts on a whole point: a button 201
        // wide on the 624 panel gets 211, not 211.5.
        m_fbButton->setFrame({ double(int(width / 2 - fbFrame.width() / 2)), 150, fbFrame.width(), fbFrame.height() });
        m_panel->addSubview(m_fbButton);
    }

    // The base class made the table fill the root view. Here it moves to the panel with a fixed
    // size: x is 624 / 2 - 275 = 37, and the width of 550 leaves the same 37 on the right.
    m_tableView->removeFromSuperview();
    m_tableView->setFrame({ width / 2 - 275, 228, 550, 266 });
    m_tableView->setAutoresizingMask(UI::View::FlexibleBottomMargin);
    m_tableView->setBackgroundView(nullptr);
    // The insets take away the grouped table's empty margins above and below its rows (10 points
    // here), no more: deeper ones would keep the first row's top and the last row's bottom out of
    // sight once the offset keeps to them.
    m_tableView->setContentInset({ -10, 0, -10, 0 });
    m_panel->addSubview(m_tableView);

    m_titleLabel = UsersLook::makeLabel({ 170, 49, 260, 33 }, localized("Zelvo"), UI::Font::fontWithName("Helvetica-Bold", 30),
        UsersLook::TitleOrange);
    m_titleLabel->setShadow(UsersLook::DarkShadow, { 0, -1 });
    m_panel->addSubview(m_titleLabel);
    // The description runs on to the table's right edge, on two lines where it needs them, and shrinks
    // a little before it would be cut.
    m_descriptionLabel = UsersLook::makeLabel({ 170, 86, width / 2 + 275 - 170, 40 }, localized("RegistrationDescriptionTitle", "Localizable_iPad"),
        UI::Font::systemFont(16), UsersLook::DescriptionPink);
    m_descriptionLabel->setShadow(UsersLook::DarkShadow, { 0, -1 });
    m_descriptionLabel->setNumberOfLines(2);
    m_descriptionLabel->setAdjustsFontSizeToFitWidth(true);
    m_descriptionLabel->setMinimumFontSize(12);
    m_panel->addSubview(m_descriptionLabel);
}

void UserListController_iPad::viewDidLoad()
{
    UserListController::viewDidLoad();
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
}

void UserListController_iPad::viewWillAppear(bool animated)
{
    UserListController::viewWillAppear(animated);
    // Unlike the base class, this hides the bar without asking which controller is on top.
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
}

void UserListController_iPad::createUser()
{
    auto panel = std::make_shared<ProfileStep1Controller_iPad>();
    // The pushed screen gets this screen's own delegate, so it can report a login without coming
    // back through the list.
    panel->setDelegate(delegate());
    if (auto* navigation = navigationController())
        navigation->pushViewController(panel, true);
}

void UserListController_iPad::loginWithUser(UserEntry const& entry)
{
    // An earlier prompt is closed first; otherwise the member would be overwritten while the old
    // popover still had this screen as its delegate.
    cancelPasswordController();
    auto prompt = std::make_shared<PasswordControllerForPopover>();
    prompt->setPasswordControllerDelegate(this);
    prompt->setDelegate(delegate());
    prompt->setEmail(entry.get("email").isString() ? entry.get("email").asString() : std::string());
    prompt->setUsername(entry.get("name").toString());
    prompt->setUserUUID(entry.get("uuid").toString());
    auto navigation = std::make_shared<HXNavigationController>(prompt);
    m_activePopoverController = std::make_shared<UI::PopoverController>(navigation);
    m_activePopoverController->setDelegate(this);
    // The hook receives an entry and no index, so the row is found again by uuid. If the list no
    // longer has that uuid, the popover is anchored to the table's whole bounds.
    std::optional<UI::IndexPath> row;
    for (size_t i = 0; i < userList().size(); ++i) {
        if (userList()[i].get("uuid").toString() == prompt->userUUID())
            row = UI::IndexPath { 0, int(i) };
    }
    auto rect = row ? m_tableView->rectForRowAtIndexPath(*row) : m_tableView->bounds();
    m_activePopoverController->presentPopoverFromRect(rect, m_tableView.get(), UI::PopoverArrowDirectionDown, true);
}

void UserListController_iPad::loggedInWithUserUUID(std::string const& uuid)
{
    if (delegate())
        delegate()->didLoginWithProfileController(this, uuid);
}

void UserListController_iPad::cancelPasswordController()
{
    if (!m_activePopoverController)
        return;
    // Moving the pointer out empties the member before the dismissal, so a call that leads back
    // here returns at once, while the local pointer keeps the popover alive to the end. The
    // delegate is cleared first so that this dismissal is not reported back to this screen.
    auto popover = std::move(m_activePopoverController);
    popover->setDelegate(nullptr);
    popover->dismissPopoverAnimated(true);
}
