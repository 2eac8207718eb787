/*
 * Leads from a tap on a user to a login reported to the delegate. New users or a freshly loaded
 * view rebuild the buttons, and a change of layout places them again. A tap on an open profile
 * logs in at once; a protected one has its uuid kept while an alert asks for the password, and the
 * alert's callback goes on from there. A new user is first created through the options manager.
 */
#include "StandInUserListController.h"

#include <foundation/Digest.h>
#include <foundation/Strings.h>

#include <ui/Color.h>
#include <ui/Font.h>
#include <ui/TextField.h>

namespace {
// The alert callback acts only on the first tag; the second marks the notice, which has no
// delegate.
constexpr int kPasswordAlertTag = 2;
constexpr int kWrongPasswordAlertTag = 3;
constexpr double kRowHeight = 54;
constexpr double kRowWidth = 360;
}

StandInUserListController::StandInUserListController(UserListDelegate* delegate)
    : m_delegate(delegate)
{
    setTitle("Users");
    setPortraitBackgroundImageName("main_background_portrait.jpg");
    setLandscapeBackgroundImageName("main_background_landscape.jpg");
}

void StandInUserListController::setUserList(std::vector<UserEntry> users)
{
    m_users = std::move(users);
    // Without a view there is nothing to hold buttons; loadView() later builds them from the
    // stored users.
    if (isViewLoaded())
        rebuildButtons();
}

static std::shared_ptr<UI::Button> listButton(std::string const& title)
{
    auto button = UI::Button::buttonWithType(UI::Button::Type::RoundedRect);
    button->setTitle(title);
    button->setTitleColor(UI::Color::rgb255(96, 0, 66));
    button->setBackgroundColor(UI::Color::rgb255(255, 240, 250));
    button->setFrame({ 0, 0, kRowWidth, kRowHeight - 10 });
    return button;
}

void StandInUserListController::loadView()
{
    BaseController::loadView();
    // Made before rebuildButtons(), whose layout places it below the users.
    m_newUserButton = listButton("New user");
    m_newUserButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { newUserTapped(); });
    view()->addSubview(m_newUserButton);
    rebuildButtons();
}

void StandInUserListController::rebuildButtons()
{
    // Clearing the vector alone would leave the old buttons on the screen, since the view holds
    // them too.
    for (auto& button : m_buttons)
        button->removeFromSuperview();
    m_buttons.clear();
    for (size_t i = 0; i < m_users.size(); ++i) {
        auto name = m_users[i]["name"].toString();
        if (m_users[i].contains("password"))
            name += " (password)";
        auto button = listButton(name);
        // The button remembers a position in m_users, so the buttons must be rebuilt whenever that
        // list changes.
        button->addTarget(UI::Control::TouchUpInside, [this, i](UI::Control&) { userTapped(i); });
        view()->addSubview(button);
        m_buttons.push_back(button);
    }
    layoutButtons();
}

void StandInUserListController::layoutButtons()
{
    if (!isViewLoaded())
        return;
    auto bounds = view()->bounds();
    // Centres the column: a width of 768 gives x = 204. With two users the rows lie at 80 and 134,
    // and the "New user" button at 198.
    double x = (bounds.size.width - kRowWidth) / 2;
    double y = 80;
    for (auto& button : m_buttons) {
        button->setFrame({ x, y, kRowWidth, kRowHeight - 10 });
        y += kRowHeight;
    }
    if (m_newUserButton)
        m_newUserButton->setFrame({ x, y + 10, kRowWidth, kRowHeight - 10 });
}

void StandInUserListController::layoutPortrait()
{
    BaseController::layoutPortrait();
    layoutButtons();
}

void StandInUserListController::layoutLandscape()
{
    BaseController::layoutLandscape();
    layoutButtons();
}

void StandInUserListController::userTapped(size_t index)
{
    if (index >= m_users.size())
        return;
    auto uuid = m_users[index]["uuid"].toString();
    if (!m_users[index].contains("password")) {
        login(uuid);
        return;
    }
    // Kept here because the callback gets only the alert and the button's index. A cancelled
    // question leaves it until the next protected profile is tapped.
    m_pendingUUID = uuid;
    auto alert = std::make_shared<UI::AlertView>("Password", "", this, Foundation::Strings::localized("CancelButtonTitle"),
        std::vector<std::string> { Foundation::Strings::localized("OkButtonTitle") });
    alert->setAlertViewStyle(UI::AlertView::Style::SecureTextInput);
    alert->setTag(kPasswordAlertTag);
    alert->show();
}

void StandInUserListController::newUserTapped()
{
    auto& options = OptionsManager::manager();
    auto uuid = Foundation::Digest::uuidString();
    auto name = "User " + std::to_string(options.users().size() + 1);
    if (!options.createProfileWithUserUUID(uuid, name, "", "", 0, "", 0, 0, 0))
        return;
    // The manager's list must be read again first, so that the buttons include the new profile.
    options.reloadUsers();
    setUserList(options.users());
    login(uuid);
}

void StandInUserListController::clickedButtonAtIndex(UI::AlertView& alert, int buttonIndex)
{
    if (alert.tag() != kPasswordAlertTag || buttonIndex == alert.cancelButtonIndex())
        return;
    auto* field = alert.textFieldAtIndex(0);
    std::string typed = field ? field->text() : std::string {};
    // Taking the uuid out makes it good for one try: after a wrong password the user has to tap
    // the profile again.
    auto uuid = std::exchange(m_pendingUUID, {});
    if (OptionsManager::manager().checkPasswordForUserUUID(uuid, typed)) {
        login(uuid);
        return;
    }
    auto wrong = std::make_shared<UI::AlertView>("Wrong password", "", nullptr, Foundation::Strings::localized("OkButtonTitle"));
    wrong->setTag(kWrongPasswordAlertTag);
    wrong->show();
}

// Without a delegate or a uuid the login is dropped silently.
void StandInUserListController::login(std::string const& uuid)
{
    if (m_delegate && !uuid.empty())
        m_delegate->didLoginWithProfileController(this, uuid);
}
