/*
 * Fills the table of profiles and routes a tap to one of three hooks: creating, password login or
 * direct login. The table callbacks share one rule: the row whose index equals m_userList.size()
 * is the one for a new profile, so list and table have to change together, as setUserList makes
 * them. A second path signs up through the social client: fbButtonTouched raises a waiting flag
 * and asks for the about-me data, and aboutMeDidLoad lowers it, creates the profile, stores its
 * uuid as the last user and reports to the delegate.
 */
#include "UserListController.h"

#include "UsersLook.h"
#include "UsersServices.h"

#include <foundation/Calendar.h>
#include <foundation/DateSource.h>
#include <foundation/Digest.h>
#include <foundation/UserDefaults.h>
#include <shell/UserListDelegate.h>
#include <shell/ZelvoAppDelegate.h>
#include <ui/NavigationController.h>
#include <ui/Window.h>

#include <ctime>

using UsersLook::localized;

namespace {

// Whole years from a "MM/dd/yyyy" birthday to now; nothing when it does not parse or is under a year.
std::optional<int> ageFromBirthday(std::string const& birthday)
{
    int month = 0, day = 0, year = 0;
    // The final %c catches trailing text: "05/17/1990x" converts four items and is refused, and so
    // is "05/17", which converts two.
    char tail = 0;
    if (std::sscanf(birthday.c_str(), "%2d/%2d/%4d%c", &month, &day, &year, &tail) != 3 || month < 1 || month > 12 || day < 1
        || day > 31 || year < 1)
        return std::nullopt;
    auto now = Foundation::Calendar().components(Foundation::DateSource::now());
    // The difference of years is one too high until this year's birthday has come: born 09/20/2000
    // and asked on 03/01/2020, 20 becomes 19.
    int years = now.year - year;
    if (now.month < month || (now.month == month && now.day < day))
        --years;
    if (years < 1)
        return std::nullopt;
    return years;
}

}

UserListController::UserListController() = default;

UserListController::~UserListController()
{
    // Others may hold the table through its shared pointer, so its pointers back to this
    // controller are cleared. If the view was never loaded there is no table.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void UserListController::loadView()
{
    HXViewController::loadView();
    m_tableView = std::make_shared<UI::TableView>(view()->bounds(), UI::TableView::Style::Grouped);
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    // The last row's insert style needs the table in editing mode, and logging in needs taps on
    // rows, so selection has to be allowed in that mode too.
    m_tableView->setAllowsSelectionDuringEditing(true);
    m_tableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    m_tableView->setSeparatorColor(UsersLook::Separator);
    m_tableView->setEditing(true);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    view()->addSubview(m_tableView);
    // This comes after the data source is set, so the reload inside setUserList has a controller
    // to ask for rows.
    setUserList(OptionsManager::manager().users());

    // The social network's own login button; without a social client there is no sign-up to offer.
    m_fbButton = UsersServices::shared().makeLoginButton();
    // The button is not placed in a view here; UserListController_iPad puts it on its panel and
    // skips that step when it is null.
    if (!m_fbButton)
        return;
    // The controller holds the button, so a strong pointer in the button's target would form a
    // cycle. With the weak one, a touch after the controller is gone does nothing.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_fbButton->addTarget(UI::Control::TouchUpInside, [weak](UI::Control&) {
        if (auto self = std::dynamic_pointer_cast<UserListController>(weak.lock()))
            self->fbButtonTouched();
    });
}

void UserListController::viewWillAppear(bool animated)
{
    HXViewController::viewWillAppear(animated);
    // The bar is left alone while another controller is on top of the stack.
    if (auto* navigation = navigationController(); navigation && navigation->topViewController() == this)
        navigation->setNavigationBarHidden(true, false);
}

void UserListController::setUserList(std::vector<UserEntry> users)
{
    // A list set before loadView is replaced there by the manager's users, so a caller's own list
    // has to be set after the view has loaded.
    m_userList = std::move(users);
    if (m_tableView)
        m_tableView->reloadData();
}

std::shared_ptr<UI::TableViewCell> UserListController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("identifier");
    if (!cell)
        cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Default, "identifier");
    cell->setAccessoryType(UI::TableViewCell::AccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
    cell->textLabel().setTextColor(UsersLook::LabelColour);
    // Long names (a full name with patronymic) take a second line and shrink before they are cut, so
    // two profiles whose names differ only at the end can be told apart.
    cell->textLabel().setNumberOfLines(2);
    cell->textLabel().setAdjustsFontSizeToFitWidth(true);
    cell->textLabel().setMinimumFontSize(11);
    if (indexPath.row < int(m_userList.size()))
        cell->textLabel().setText(m_userList[size_t(indexPath.row)].get("name").toString());
    else
        cell->textLabel().setText(localized("AddNewProfile"));
    return cell;
}

UI::TableViewCellEditingStyle UserListController::editingStyleForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    return indexPath.row == int(m_userList.size()) ? UI::TableViewCellEditingStyle::Insert : UI::TableViewCellEditingStyle::None;
}

void UserListController::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row >= int(m_userList.size())) {
        createUser();
        return;
    }
    // A copy: the hooks may replace the list.
    UserEntry entry = m_userList[size_t(indexPath.row)];
    // A password that is missing, not a string or empty means an unprotected profile, which logs
    // in directly by its uuid.
    auto password = entry.get("password");
    if (password.isString() && !password.asString().empty())
        loginWithUser(entry);
    else
        loggedInWithUserUUID(entry.get("uuid").toString());
}

void UserListController::commitEditingStyle(UI::TableView&, UI::TableViewCellEditingStyle style, UI::IndexPath indexPath)
{
    // The second way into createUser, beside a tap on the last row. The row check ignores an
    // insert aimed at a profile's row.
    if (style == UI::TableViewCellEditingStyle::Insert && indexPath.row == int(m_userList.size()))
        createUser();
}

void UserListController::fbButtonTouched()
{
    auto& services = UsersServices::shared();
    services.facebookCleanup();
    services.socialSignout();
    // The flag goes up before the request, because an answer delivered during the call itself
    // would otherwise be ignored.
    m_waitingForAboutMe = true;
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    services.loadAboutMe([weak](Foundation::Value const& aboutMe) {
        if (auto self = std::dynamic_pointer_cast<UserListController>(weak.lock()))
            self->aboutMeDidLoad(aboutMe);
    });
}

void UserListController::aboutMeDidLoad(Foundation::Value const& aboutMe)
{
    // Only the answer to a sign-up started here, while the list is still shown, creates a profile.
    if (!m_waitingForAboutMe || !isViewLoaded() || !view()->window())
        return;
    // An answer that is not a dictionary, or that has no name, returns with the flag still up, so
    // a later answer can yet create the profile.
    if (!aboutMe.isDictionary())
        return;
    auto const& info = aboutMe.asDictionary();
    // A missing key and a value that is not a string both read as empty text, so the checks below
    // need only test for empty.
    auto text = [&info](char const* key) {
        auto value = info.get(key);
        return value.isString() ? value.asString() : std::string();
    };
    auto name = text("username");
    if (name.empty())
        name = text("name");
    if (name.empty())
        return;
    // Lowered before the profile is created, so a repeated answer cannot create a second one.
    // After a refused save the user has to touch the button again.
    m_waitingForAboutMe = false;
    auto gender = text("gender");
    // Every gender text other than "female", a missing one included, gives group 0. The age stays
    // empty when the birthday yields none.
    int group = gender == "female" ? 1 : 0;
    std::string age;
    if (auto years = ageFromBirthday(text("birthday")))
        age = std::to_string(*years);
    auto uuid = Foundation::Digest::uuidString();
    auto& manager = OptionsManager::manager();
    // A refusal ends here, before the last user, the sharing settings or the delegate are touched.
    // The uuid still serves to find the folder that the alert speaks about.
    if (!manager.createProfileWithUserUUID(uuid, name, text("email"), "", group, age, 0, 0, 0)) {
        UsersLook::showRefusedProfile(manager.userDirectoryWithUUID(uuid));
        return;
    }
    // The about-me data stays with the social client: the user defaults get only the last user.
    auto& defaults = Foundation::UserDefaults::standard();
    defaults.set(NSUserDefaultsLastUserKey, Foundation::Value(uuid));
    defaults.synchronize();
    auto& services = UsersServices::shared();
    // Only a known account is registered with the rewards service.
    auto id = info.get("id");
    auto socialId = id.isString() || id.isInteger() ? id.toString() : std::string();
    if (!socialId.empty())
        services.facebookSignUp(socialId);
    manager.setFacebookSharing(true);
    manager.setFacebookSharingProgramStart(true);
    manager.setFacebookSharingProgramFinish(true);
    manager.setFacebookSharingProgramCreate(true);
    manager.setFacebookSharingAsanaCreate(true);
    services.streamPublishWithMessage(localized("FacebookStartMessage"));
    // The login report comes last, when the last user and the sharing settings are already set.
    if (m_delegate)
        m_delegate->didLoginWithProfileController(this, uuid);
}
