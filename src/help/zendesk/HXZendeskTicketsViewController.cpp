/*
 * Shows the desk's tickets in a grouped table and keeps it current while the screen is on view.
 * loadView builds the table and takes the list, viewWillAppear reloads and subscribes to ticket
 * updates, and viewWillDisappear ends the subscription. The table calls back for counts and cells,
 * and ticketForRow maps a row to a ticket for them.
 */
#include "HXZendeskTicketsViewController.h"

#include <ui/Color.h>

HXZendeskTicketsViewController::HXZendeskTicketsViewController()
{
    setTitle("Live Support");
}

void HXZendeskTicketsViewController::loadView()
{
    HXBaseViewController::loadView();
    auto const& content = contentView();
    UI::Size size = content->bounds().size;
    m_ticketsTableView = std::make_shared<UI::TableView>(UI::Rect { 10, 0, size.width - 20, size.height }, UI::TableView::Style::Grouped);
    m_ticketsTableView->setContentInset({ 10, 0, 10, 0 });
    m_ticketsTableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_ticketsTableView->setBackgroundColor(UI::Color::clear());
    m_ticketsTableView->setBackgroundView(std::make_shared<UI::View>());
    m_ticketsTableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    m_ticketsTableView->setDelegate(this);
    m_ticketsTableView->setDataSource(this);
    content->addSubview(m_ticketsTableView);
    // The list is taken once per view load. Later refreshes only reload the table, so they show
    // whatever this same list object holds by then.
    m_tickets = HXZendesk::desk().tickets();
    m_ticketsTableView->reloadData();
}

void HXZendeskTicketsViewController::viewWillAppear(bool animated)
{
    HXBaseViewController::viewWillAppear(animated);
    m_ticketsTableView->reloadData();
    // The handler captures a bare this, so the token must be dropped before the controller goes
    // away.
    m_updateObserver = Foundation::NotificationCenter::defaultCenter().addObserver(HXZendeskTicketDidUpdateNotification,
        [this](Foundation::Notification const&) { ticketsDidChange(); });
}

void HXZendeskTicketsViewController::viewWillDisappear(bool animated)
{
    HXBaseViewController::viewWillDisappear(animated);
    m_updateObserver.reset();
}

void HXZendeskTicketsViewController::ticketsDidChange()
{
    if (m_ticketsTableView)
        m_ticketsTableView->reloadData();
}

std::shared_ptr<HXZendeskTicket> HXZendeskTicketsViewController::ticketForRow(int row) const
{
    if (!m_tickets || row < 0 || size_t(row) >= m_tickets->size())
        return nullptr;
    // Rows count back from the end of the list: with 3 tickets, row 0 reads index 2 and row 2
    // reads index 0.
    return (*m_tickets)[m_tickets->size() - 1 - size_t(row)];
}

int HXZendeskTicketsViewController::numberOfRowsInSection(UI::TableView&, int)
{
    return m_tickets ? int(m_tickets->size()) : 0;
}

std::shared_ptr<UI::TableViewCell> HXZendeskTicketsViewController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier(CellIdentifier);
    if (!cell)
        cell = cellForRowAtIndexPath(indexPath, CellIdentifier);
    // Reused cells pass through here too, as they still carry the text of an earlier row.
    updateCell(*cell, indexPath);
    return cell;
}

void HXZendeskTicketsViewController::didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    // The hook receives the table row, not a list index; ticketForRow does the conversion.
    showTicketAtIndex(indexPath.row);
}

std::shared_ptr<UI::TableViewCell> HXZendeskTicketsViewController::cellForRowAtIndexPath(UI::IndexPath, std::string const& reuseIdentifier)
{
    return std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Default, reuseIdentifier);
}

void HXZendeskTicketsViewController::updateCell(UI::TableViewCell& cell, UI::IndexPath indexPath)
{
    auto ticket = ticketForRow(indexPath.row);
    cell.textLabel().setText(ticket ? ticket->subject() : std::string());
}
