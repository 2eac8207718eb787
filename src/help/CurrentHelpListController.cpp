/*
 * Lists the help topics and opens their pages. The constructor reads the topics once, and the
 * table's callbacks index into that array by row. A tap on a row or on its accessory goes through
 * openTopicInRow, which clears the visible badge, to showHelpTopicWithIndex, which stores the
 * topic as opened and pushes its page. Cells look up the same stored key, which keeps the badge
 * away later.
 */
#include "CurrentHelpListController.h"

#include "HelpPageSupport.h"
#include "HelpTextController.h"

#include <MoreTableViewCell.h>
#include <foundation/Bundle.h>
#include <foundation/Formatter.h>
#include <foundation/Plist.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <ui/NavigationController.h>

CurrentHelpListController::CurrentHelpListController()
{
    setTitle(Foundation::Strings::localized("HelpTitle"));
    setPortraitBackgroundImageName("base_popover_background.jpg");
    setLandscapeBackgroundImageName("base_popover_background.jpg");
    // The table is made before the topics are read; the reload in viewWillAppear brings them in.
    m_tableView = HelpPageSupport::makeMenuTable(this, this, UI::TableView::SeparatorStyle::SingleLine);

    // Only dictionaries are topics; a missing or malformed file gives none.
    if (auto path = Foundation::Bundle::pathForResource("ZelvoHelp", "plist")) {
        auto topics = Foundation::Plist::readFile(*path);
        if (topics && topics->isArray()) {
            for (auto const& topic : topics->asArray()) {
                if (topic.isDictionary())
                    m_topicsArray.push_back(topic.asDictionary());
            }
        }
    }
}

void CurrentHelpListController::loadView()
{
    BaseController::loadView();
    view()->addSubview(m_tableView);
    addStandardBackNavigationButtonWithText(Foundation::Strings::localized("BackButtonTitle"));
}

void CurrentHelpListController::viewWillAppear(bool animated)
{
    BaseController::viewWillAppear(animated);
    m_tableView->setFrame(view()->bounds());
    // Badges of the topics opened meanwhile go away.
    m_tableView->reloadData();
}

void CurrentHelpListController::viewDidDisappear(bool animated)
{
    BaseController::viewDidDisappear(animated);
    // The row stays marked until the list is out of sight, and is then cleared for the return.
    HelpPageSupport::deselectSelectedRow(*m_tableView);
}

std::string CurrentHelpListController::displayedKey(std::string const& title)
{
    // The title "Poses" gives "HelpTopicDisplayedPoses". Topics with equal titles share one mark,
    // and a topic whose title changes shows its badge again.
    return Foundation::Formatter::format("HelpTopicDisplayed%@", title);
}

int CurrentHelpListController::numberOfRowsInSection(UI::TableView&, int)
{
    return int(m_topicsArray.size());
}

std::shared_ptr<UI::TableViewCell> CurrentHelpListController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<MoreTableViewCell>(table.dequeueReusableCellWithIdentifier(CellIdentifier));
    // Reached when there is no cell to reuse, or one of another class. The delegate is set just
    // here, as a reused cell has been through this branch before.
    if (!cell) {
        cell = std::make_shared<MoreTableViewCell>(CellIdentifier);
        cell->setDelegate(this);
    }
    // A row outside the array still gets a cell, not null.
    if (indexPath.row < 0 || size_t(indexPath.row) >= m_topicsArray.size())
        return cell;
    auto const& topic = m_topicsArray[size_t(indexPath.row)];
    auto title = topic["title"].toString();
    cell->setTitle(title);
    int badge = int(topic["badge"].toInt());
    bool displayed = Foundation::UserDefaults::standard().boolean(displayedKey(title));
    // Set on each pass, even to 0, because a reused cell may still carry another topic's badge. A
    // topic with badge 3 shows 3 until its key is stored, then 0.
    cell->setBadgeNumber(badge != 0 && !displayed ? badge : 0);
    return cell;
}

void CurrentHelpListController::didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    openTopicInRow(indexPath.row);
}

void CurrentHelpListController::accessoryButtonTappedForCell(HelpTitleCell& cell)
{
    // A cell that is not in the table has no index path, and its tap is ignored.
    if (auto indexPath = m_tableView->indexPathForCell(&cell))
        openTopicInRow(indexPath->row);
}

void CurrentHelpListController::openTopicInRow(int row)
{
    // Clears the badge at once, without waiting for the reload on return. If the row has no cell
    // the cast gives null and the topic still opens.
    if (auto* cell = dynamic_cast<MoreTableViewCell*>(m_tableView->cellForRowAtIndexPath({ 0, row })))
        cell->setBadgeNumber(0);
    showHelpTopicWithIndex(row);
}

void CurrentHelpListController::showHelpTopicWithIndex(int index)
{
    // Public, so the index may come from outside the table; one out of range does nothing.
    if (index < 0 || size_t(index) >= m_topicsArray.size())
        return;
    auto const& topic = m_topicsArray[size_t(index)];
    auto title = topic["title"].toString();
    // Topics without a badge leave no mark in the user defaults.
    if (topic["badge"].toInt() != 0) {
        auto& defaults = Foundation::UserDefaults::standard();
        defaults.set(displayedKey(title), Foundation::Value(true));
        defaults.synchronize();
    }
    auto page = std::make_shared<HelpTextController>();
    // Hands on this list's popover size, so that the pushed page asks for the same one.
    page->setContentSizeForViewInPopover(contentSizeForViewInPopover());
    page->loadText(topic["text"].toString(), title);
    // Outside a navigation controller no page is shown, and the new one is released on return.
    if (auto* navigation = navigationController())
        navigation->pushViewController(page, true);
}
