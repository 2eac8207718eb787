/*
 * Fills the More menu's table and turns a tap on a row into the next screen. A table row is first
 * translated by rowIndexForRow into a fixed index, which the title lookup, the badge test and the
 * switch in showControllerForRowIndex share. The next screens come from ShellServices, may be
 * null, and mostly go through pushSized onto the navigation stack. Logout starts with the right
 * navigation button, is confirmed in an alert and ends at the user list. The tablet subclass hands
 * three of the rows to its delegate instead.
 */
#include "MoreController.h"

#include "MainController.h"
#include "MoreTableViewCell.h"
#include "ShellServices.h"
#include "ZelvoAppDelegate.h"

#include <OptionsManager.h>

#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>

#include <ui/Color.h>
#include <ui/NavigationController.h>

namespace {

// Marks the logout question, so that clickedButtonAtIndex ignores the answer to an alert with a
// different tag.
constexpr int kLogoutAlertTag = 10;
// A fixed index, not a table row. It has to agree with the position of MoreNotificationsKey in the
// title table and with case 7 of the switch.
constexpr int kNotificationsRow = 7;

// Gives null outside 0 to 8. The bound 8 is the last position of the nine keys, so a key added to
// the table needs the bound raised too, or its title is not found.
char const* titleKeyForRowIndex(int index)
{
    static constexpr char const* keys[] = { "MoreRowProfile", "MoreRowLiveSupport", "MoreRowBeAGuru", "MoreRequestProgram",
        "MoreRowCredetis", "MoreRowOtherApps", "HelpTitle", "MoreNotificationsKey", "GetBonus" };
    if (index < 0 || index > 8)
        return nullptr;
    return keys[index];
}

}

MoreController::MoreController()
{
    setPortraitBackgroundImageName("base_popover_background.jpg");
    setLandscapeBackgroundImageName("base_popover_background.jpg");
}

void MoreController::loadView()
{
    BaseController::loadView();
    setTitle(Foundation::Strings::localized("MoreTitle"));
    m_tableView = std::make_shared<UI::TableView>(view()->bounds(), UI::TableView::Style::Grouped);
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setBackgroundColor(UI::Color::clear());
    // The empty view stands in for the grouped style's own background, which would otherwise cover
    // the popover image chosen in the constructor.
    m_tableView->setBackgroundView(std::make_shared<UI::View>());
    m_tableView->setSeparatorColor(UI::Color::rgb255(224, 153, 228));
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    m_tableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    view()->addSubview(m_tableView);
    addStandardBackNavigationButtonWithText(Foundation::Strings::localized("BackButtonTitle"));
    addRightStandardNavigationButtonWithText(Foundation::Strings::localized("MoreLogout"));
}

void MoreController::viewWillAppear(bool animated)
{
    BaseController::viewWillAppear(animated);
    // The callback holds a bare pointer to this screen, which is why viewWillDisappear gives the
    // token up again. Appearing twice replaces the token rather than adding a second one.
    m_counterObserver = Foundation::NotificationCenter::defaultCenter().addObserver(MainController::PromotionCounterNotification,
        [this](Foundation::Notification const&) { updateNotificationCountView(); });
    // Changes to the counter while the menu was hidden were not observed, so the rows are read
    // afresh each time it appears.
    reload();
}

void MoreController::viewWillDisappear(bool animated)
{
    BaseController::viewWillDisappear(animated);
    m_counterObserver = {};
}

void MoreController::viewDidDisappear(bool animated)
{
    BaseController::viewDidDisappear(animated);
    if (m_tableView) {
        // Clears the highlight once the menu is out of sight, so that coming back from a pushed
        // screen does not show the old row still selected.
        if (auto selected = m_tableView->indexPathForSelectedRow())
            m_tableView->deselectRowAtIndexPath(*selected, false);
    }
}

void MoreController::reload()
{
    if (m_tableView)
        m_tableView->reloadData();
}

void MoreController::rightNavigationButtonTapped()
{
    // No is passed as the cancel button and Yes as the single other button; the answer comes back
    // to clickedButtonAtIndex.
    auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized("MoreLogoutAlert"), "", this,
        Foundation::Strings::localized("NoButtonTitle"), std::vector<std::string> { Foundation::Strings::localized("YesButtonTitle") });
    alert->setTag(kLogoutAlertTag);
    alert->show();
}

void MoreController::clickedButtonAtIndex(UI::AlertView& alert, int buttonIndex)
{
    if (alert.tag() != kLogoutAlertTag || buttonIndex == alert.cancelButtonIndex())
        return;
    auto& defaults = Foundation::UserDefaults::standard();
    // The stored last user goes first and is synchronized at once, before the screens start to
    // change.
    defaults.remove(NSUserDefaultsLastUserKey);
    defaults.synchronize();
    // The user list covers the main menu, which then closes this popover; the alert still talks to
    // this screen after the answer, so it stays alive until a later turn.
    auto self = shared_from_this();
    // The closure has an empty body because the captured pointer is its whole purpose: the
    // reference is released when the run loop discards the closure.
    Foundation::RunLoop::main().performLater([self] { });
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(false);
    auto& services = ShellServices::shared();
    services.helpDeskStopUpdate();
    services.helpDeskCancelRequests();
    services.facebookCleanup();
    services.socialSignout();
    OptionsManager::manager().reloadUsers();
    if (auto* delegate = ZelvoAppDelegate::shared())
        delegate->showUserList();
}

// Ignores a null controller, so a row whose screen the services do not supply simply does nothing.
// With keepPopoverSize the next screen takes over this menu's content size, set before the push so
// that the popover need not change size; otherwise the controller keeps its own.
void MoreController::pushSized(std::shared_ptr<UI::ViewController> controller, bool keepPopoverSize)
{
    if (!controller)
        return;
    if (keepPopoverSize)
        controller->setContentSizeForViewInPopover(contentSizeForViewInPopover());
    if (auto* navigation = navigationController())
        navigation->pushViewController(controller, true);
}

void MoreController::showProfile() { pushSized(ShellServices::shared().makeProfile(), true); }
void MoreController::showBeGuru() { pushSized(ShellServices::shared().makeBeGuru(), true); }
void MoreController::showCredits() { pushSized(ShellServices::shared().makeCredits(), true); }
void MoreController::showHelp() { pushSized(ShellServices::shared().makeHelpList(), true); }

// The stored email decides first, then the ticket count. With an email and 2 tickets the ticket
// list opens, with an email and 0 tickets the form for a new one, and without an email the
// registration, which receives this menu for its callback.
void MoreController::showLiveSupport()
{
    auto& services = ShellServices::shared();
    std::shared_ptr<UI::ViewController> next;
    if (!OptionsManager::manager().liveSupportEmail().empty())
        next = services.helpDeskTicketCount() > 0 ? services.makeTickets() : services.makeAddTicket();
    else
        next = services.makeHelpDeskRegistration(this);
    pushSized(next, true);
}

// Expects the registration screen on top of the stack. The email is saved first, so the next visit
// to live support skips registration. Then the registration is popped without animation and the
// question form pushed, so going back from the form leads to the menu. If no form is supplied, the
// registration stays on screen with the email already saved.
void MoreController::zendeskRegisterViewControllerDidRegisterWithEmail(UI::ViewController*, std::string const& email)
{
    OptionsManager::manager().setLiveSupportEmail(email);
    auto& services = ShellServices::shared();
    services.helpDeskSetEmail(email);
    services.helpDeskStartUpdate();
    auto question = services.makeAddTicket();
    if (!question)
        return;
    if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(false);
        navigation->pushViewController(question, true);
    }
}

void MoreController::showAds()
{
    auto ads = ShellServices::shared().makeAds();
    // Checked here as well as in pushSized, because the title is set before that method sees the
    // pointer.
    if (!ads)
        return;
    ads->setTitle(Foundation::Strings::localized("MoreTitle"));
    pushSized(ads, false);
}

void MoreController::showMagazine() { pushSized(ShellServices::shared().makeMagazineHome(), false); }
void MoreController::showNotifications() { ShellServices::shared().presentNotifications(); }
void MoreController::showGetBonus() { pushSized(ShellServices::shared().makeGetBonus(), false); }

// Takes a fixed index, not a table row; a value outside 0 to 8 does nothing. Indexes 3, 5 and 8
// reach virtual methods, which is how the tablet menu redirects them.
void MoreController::showControllerForRowIndex(int rowIndex)
{
    switch (rowIndex) {
    case 0: showProfile(); break;
    case 1: showLiveSupport(); break;
    case 2: showBeGuru(); break;
    case 3: showProgramRequest(); break;
    case 4: showCredits(); break;
    case 5: showAds(); break;
    case 6: showHelp(); break;
    case 7:
        // The table does not produce index 7 while notifications are off, but this method is
        // public and can be given 7 directly.
        if (notificationsEnabled())
            showNotifications();
        break;
    case 8: showGetBonus(); break;
    default: break;
    }
}

// Closes the gap left by the hidden notifications row. Rows 0 to 6 map to themselves. With
// notifications off, row 7 becomes index 8, the bonus; with them on, row 7 stays 7 and row 8 stays
// 8.
int MoreController::rowIndexForRow(int row) const
{
    if (row <= 6)
        return row;
    return notificationsEnabled() ? row : row + 1;
}

// Seven fixed rows plus the optional ones. With notifications off and the bonus on this gives 7 +
// 0 + 1 = 8, and the last row, 7, maps to index 8. Count and mapping have to change together.
int MoreController::numberOfRowsInSection(UI::TableView&, int)
{
    return 7 + (notificationsEnabled() ? 1 : 0) + (getBonusEnabled() ? 1 : 0);
}

std::shared_ptr<UI::TableViewCell> MoreController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    static constexpr char const* identifier = "MyProgramCellIdentifier";
    auto cell = std::dynamic_pointer_cast<MoreTableViewCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = std::make_shared<MoreTableViewCell>(identifier);
        cell->setDelegate(this);
    }
    int index = rowIndexForRow(indexPath.row);
    if (index == kNotificationsRow) {
        cell->setTitle(Foundation::Strings::localized("MoreNotificationsKey"));
        cell->setBadgeNumber(ShellServices::shared().pendingNotificationsCount());
    } else {
        if (auto* key = titleKeyForRowIndex(index))
            cell->setTitle(Foundation::Strings::localized(key));
        // A reused cell may still carry the number of another row, so 0 is set explicitly to hide
        // its badge.
        cell->setBadgeNumber(0);
    }
    return cell;
}

void MoreController::didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    showControllerForRowIndex(rowIndexForRow(indexPath.row));
}

void MoreController::accessoryButtonTappedForRowWithIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    showControllerForRowIndex(rowIndexForRow(indexPath.row));
}

// Asks the table for the cell's present position instead of remembering a row in the cell, since
// reuse moves cells between rows. A cell the table no longer places is ignored.
void MoreController::accessoryButtonTappedForCell(HelpTitleCell& cell)
{
    if (!m_tableView)
        return;
    if (auto indexPath = m_tableView->indexPathForCell(&cell))
        showControllerForRowIndex(rowIndexForRow(indexPath->row));
}

// The base version is empty, so the program request row has an effect only with this class.
// Without a delegate the tap is dropped.
void MoreController_iPad::showProgramRequest()
{
    if (m_delegate)
        m_delegate->personalTrainigTapped();
}

// Replaces the base behaviour entirely: no screen is requested or pushed here, and the delegate
// decides what to show.
void MoreController_iPad::showAds()
{
    if (m_delegate)
        m_delegate->adsTapped();
}

void MoreController_iPad::showGetBonus()
{
    if (m_delegate)
        m_delegate->getBonusTapped();
}
