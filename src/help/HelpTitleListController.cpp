/*
 * Shows a menu as a table of four sections with one row each, so the section number alone tells
 * which entry is meant. A tap on a row and a tap on its accessory button both end in openSection,
 * which pushes the topic list for section 0. The table is made in the constructor and gets its
 * size when the screen appears.
 */
#include "HelpTitleListController.h"

#include "CurrentHelpListController.h"
#include "HelpPageSupport.h"

#include <foundation/Strings.h>
#include <ui/NavigationController.h>

HelpTitleListController::HelpTitleListController()
{
    setTitle(Foundation::Strings::localized("HelpTopics"));
    setPortraitBackgroundImageName("base_popover_background.jpg");
    setLandscapeBackgroundImageName("base_popover_background.jpg");
    m_tableView = HelpPageSupport::makeMenuTable(this, this, UI::TableView::SeparatorStyle::None);
}

void HelpTitleListController::loadView()
{
    BaseController::loadView();
    view()->addSubview(m_tableView);
    addStandardBackNavigationButtonWithText(Foundation::Strings::localized("BackButtonTitle"));
}

void HelpTitleListController::viewWillAppear(bool animated)
{
    BaseController::viewWillAppear(animated);
    m_tableView->setFrame(view()->bounds());
}

void HelpTitleListController::viewDidDisappear(bool animated)
{
    BaseController::viewDidDisappear(animated);
    HelpPageSupport::deselectSelectedRow(*m_tableView);
}

std::shared_ptr<UI::TableViewCell> HelpTitleListController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    // The order is the section order: it must agree with the count from
    // numberOfSectionsInTableView and with the section that openSection tests.
    static constexpr char const* titles[] = { "HelpTitle", "LiveSupport", "BeGuru", "Credits" };
    auto cell = std::dynamic_pointer_cast<HelpTitleCell>(table.dequeueReusableCellWithIdentifier(CellIdentifier));
    if (!cell) {
        cell = std::make_shared<HelpTitleCell>(CellIdentifier);
        // Set once on creation; a cell that comes back from the reuse queue was made here and has
        // its delegate already.
        cell->setDelegate(this);
    }
    if (indexPath.section >= 0 && indexPath.section < 4)
        cell->setTitle(Foundation::Strings::localized(titles[indexPath.section]));
    return cell;
}

void HelpTitleListController::didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    openSection(indexPath.section);
}

void HelpTitleListController::accessoryButtonTappedForCell(HelpTitleCell& cell)
{
    // The cell is looked up at the time of the tap, since a reused cell can stand for another
    // section than before.
    if (auto indexPath = m_tableView->indexPathForCell(&cell))
        openSection(indexPath->section);
}

void HelpTitleListController::openSection(int section)
{
    if (section == 0)
        showCurrentHelp();
}

void HelpTitleListController::showCurrentHelp()
{
    auto topics = std::make_shared<CurrentHelpListController>();
    // The new screen takes over this one's popover size.
    topics->setContentSizeForViewInPopover(contentSizeForViewInPopover());
    if (auto* navigation = navigationController())
        navigation->pushViewController(topics, true);
}
