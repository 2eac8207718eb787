/*
 * Shows the sharing switches as a grouped table whose rows are described by small tables of option
 * getters and setters. Table callbacks read every value from OptionsManager when a cell is built,
 * and valueChangedForCell writes a flipped switch straight back. Since the number of sections
 * depends on the master option, changes to it are followed by a table reload. When the login is
 * missing, control passes to ZelvoFacebook and returns through the listener to facebookDidLogin.
 */
#include "FacebookOptionsController.h"

#include "ZelvoFacebook.h"

#include <OptionsManager.h>
#include <foundation/Strings.h>
#include <ui/Color.h>
#include <users/SwitchableCell.h>
#include <users/UsersLook.h>

namespace {

// Pairs a strings key with the getter and setter of one option, so that one piece of code can
// serve every switch.
struct Row {
    char const* title;
    bool (OptionsManager::*get)();
    bool (OptionsManager::*set)(bool);
};

constexpr Row MasterRow { "FacebookSharing", &OptionsManager::facebookSharing, &OptionsManager::setFacebookSharing };
constexpr Row EventRows[] = {
    { "FacebookSharingProgramStart", &OptionsManager::facebookSharingProgramStart, &OptionsManager::setFacebookSharingProgramStart },
    { "FacebookSharingProgramFinish", &OptionsManager::facebookSharingProgramFinish, &OptionsManager::setFacebookSharingProgramFinish },
    { "FacebookSharingProgramCreate", &OptionsManager::facebookSharingProgramCreate, &OptionsManager::setFacebookSharingProgramCreate },
    { "FacebookSharingAsanaCreate", &OptionsManager::facebookSharingAsanaCreate, &OptionsManager::setFacebookSharingAsanaCreate },
};

// Section 0 and any row out of range give the master row, so the result is always a valid
// reference. Section 1, row 2 gives the "FacebookSharingProgramCreate" entry.
Row const& rowAt(UI::IndexPath indexPath)
{
    if (indexPath.section == 0 || indexPath.row < 0 || indexPath.row >= int(std::size(EventRows)))
        return MasterRow;
    return EventRows[indexPath.row];
}

}

// Hears the login the page started, for as long as the page lives.
class FacebookOptionsController::LoginListener final : public HXFacebookDelegate {
public:
    // Takes a weak reference from the page, so the page must already be owned by a shared_ptr;
    // this is why the listener is made on first need and not in the page's constructor.
    explicit LoginListener(FacebookOptionsController& page)
        : m_page(page.weak_from_this())
    {
    }
    void facebookDidLogin() override
    {
        // A page that is gone makes lock() return null, and the late answer is dropped.
        if (auto page = std::dynamic_pointer_cast<FacebookOptionsController>(m_page.lock()))
            page->facebookDidLogin();
    }

private:
    std::weak_ptr<UI::ViewController> m_page;
};

FacebookOptionsController::FacebookOptionsController()
    : m_tableView(std::make_shared<UI::TableView>(UI::Rect {}, UI::TableView::Style::Grouped))
{
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setBackgroundView(std::make_shared<UI::View>());
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setSeparatorColor(UI::Color::rgb255(224, 153, 228));
    m_tableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    m_tableView->setRowHeight(47);
    m_tableView->setShowsVerticalScrollIndicator(false);
    setTitle(Foundation::Strings::localized("FacebookSharing"));
    setPortraitBackgroundImageName("base_popover_background.jpg");
    setLandscapeBackgroundImageName("base_popover_background.jpg");
}

FacebookOptionsController::~FacebookOptionsController()
{
    // The table holds plain pointers to this page and may be kept alive by others, so both are
    // cleared here.
    m_tableView->setDataSource(nullptr);
    m_tableView->setDelegate(nullptr);
}

void FacebookOptionsController::loadView()
{
    BaseController::loadView();
    view()->addSubview(m_tableView);
    addStandardBackNavigationButtonWithText(Foundation::Strings::localized("BackButtonTitle"));
}

void FacebookOptionsController::viewWillAppear(bool animated)
{
    BaseController::viewWillAppear(animated);
    m_tableView->setFrame(view()->bounds());
    m_tableView->reloadData();
}

bool FacebookOptionsController::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    return orientation == UI::InterfaceOrientation::Portrait;
}

int FacebookOptionsController::numberOfSectionsInTableView(UI::TableView&) { return OptionsManager::manager().facebookSharing() ? 2 : 1; }

int FacebookOptionsController::numberOfRowsInSection(UI::TableView&, int section) { return section == 0 ? 1 : int(std::size(EventRows)); }

std::shared_ptr<UI::TableViewCell> FacebookOptionsController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<SwitchableCell>(table.dequeueReusableCellWithIdentifier(SwitchableCell::reuseIdentifierName));
    if (!cell) {
        cell = std::make_shared<SwitchableCell>();
        // Set only on a new cell, as a reused one already has its delegate; the switch value and
        // title below are set for both.
        cell->setDelegate(this);
    }
    auto const& row = rowAt(indexPath);
    cell->setOn((OptionsManager::manager().*row.get)());
    cell->setTitle(Foundation::Strings::localized(row.title));
    return cell;
}

void FacebookOptionsController::valueChangedForCell(SwitchableCell& cell)
{
    // A cell that the table no longer places has no index path, and its change is ignored.
    auto indexPath = m_tableView->indexPathForCell(&cell);
    if (!indexPath)
        return;
    auto& options = OptionsManager::manager();
    if (indexPath->section != 0) {
        if (!(options.*rowAt(*indexPath).set)(cell.isOn())) {
            // A refused change leaves the stored value as it was, so the switch is set back to it.
            cell.setOn((options.*rowAt(*indexPath).get)());
            UsersLook::showRefusedChange();
        }
        return;
    }
    if (!options.setFacebookSharing(cell.isOn())) {
        cell.setOn(options.facebookSharing());
        UsersLook::showRefusedChange();
        return;
    }
    // The option is already on here; without authorization it is turned off again before the login
    // starts, so a login that never completes leaves sharing off.
    if (cell.isOn()) {
        auto probe = ZelvoFacebook::facebook();
        if (!probe->isAuthorized()) {
            options.setFacebookSharing(false);
            cell.switchControl().setOn(false);
            if (!m_loginListener)
                m_loginListener = std::make_shared<LoginListener>(*this);
            ZelvoFacebook::signInWithParentController(shared_from_this(), m_loginListener);
        }
    }
    m_tableView->reloadData();
}

void FacebookOptionsController::facebookDidLogin()
{
    auto& options = OptionsManager::manager();
    options.setFacebookSharing(true);
    // The reload below reads the options back, and with the master on it also brings in the second
    // section.
    for (auto const& row : EventRows)
        (options.*row.set)(true);
    m_tableView->reloadData();
}
