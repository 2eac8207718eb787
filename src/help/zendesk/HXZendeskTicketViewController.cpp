/*
 * Shows one ticket's conversation as a table, newest comment first, though the ticket keeps it
 * oldest first. The table asks for rows and cells, and commentForRow() turns a row into a comment;
 * the list is read from the ticket each time, so a reload is enough to show a change. Update
 * notifications are followed only from viewWillAppear() to viewWillDisappear().
 */
#include "HXZendeskTicketViewController.h"

#include "HXZendeskScreenSupport.h"

#include <ui/Color.h>

HXZendeskTicketViewController::HXZendeskTicketViewController()
{
    setTitle(HXZendeskScreenSupport::localized("LiveSupportAnswer"));
}

void HXZendeskTicketViewController::loadView()
{
    HXBaseViewController::loadView();
    auto const& content = contentView();
    m_commentsTableView = std::make_shared<UI::TableView>(content->bounds(), UI::TableView::Style::Plain);
    m_commentsTableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_commentsTableView->setBackgroundColor(UI::Color::clear());
    m_commentsTableView->setBackgroundView(std::make_shared<UI::View>());
    m_commentsTableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    m_commentsTableView->setDelegate(this);
    m_commentsTableView->setDataSource(this);
    content->addSubview(m_commentsTableView);
    m_commentsTableView->reloadData();
}

void HXZendeskTicketViewController::viewWillAppear(bool animated)
{
    HXBaseViewController::viewWillAppear(animated);
    // Nothing is observed while the screen is away, so changes made meanwhile are picked up here.
    m_commentsTableView->reloadData();
    m_updateObserver = Foundation::NotificationCenter::defaultCenter().addObserver(HXZendeskTicketDidUpdateNotification,
        [this](Foundation::Notification const& notification) {
            if (auto const* ticket = notification.objectAs<std::shared_ptr<HXZendeskTicket>>())
                ticketsDidChange(*ticket);
        });
}

void HXZendeskTicketViewController::viewWillDisappear(bool animated)
{
    HXBaseViewController::viewWillDisappear(animated);
    // Ends the observation, whose handler uses a bare this pointer.
    m_updateObserver.reset();
}

void HXZendeskTicketViewController::ticketsDidChange(std::shared_ptr<HXZendeskTicket> const& ticket)
{
    // Tickets are compared as objects, not by identifier. Without the first test a null ticket
    // would equal an unset m_ticket.
    if (ticket && ticket == m_ticket && m_commentsTableView)
        m_commentsTableView->reloadData();
}

HXZendeskTicket::CommentList const& HXZendeskTicketViewController::comments() const
{
    // The method returns a reference, so the empty list has to outlive the call.
    static HXZendeskTicket::CommentList const none;
    return m_ticket ? m_ticket->comments() : none;
}

std::shared_ptr<HXZendeskComment> HXZendeskTicketViewController::commentForRow(int row) const
{
    auto const& list = comments();
    // The sign is tested before the cast, which would turn -1 into a huge number.
    if (row < 0 || size_t(row) >= list.size())
        return nullptr;
    // With three comments, row 0 gives index 3 - 1 - 0 = 2, the newest, and row 2 gives index 0,
    // the question.
    return list[list.size() - 1 - size_t(row)];
}

int HXZendeskTicketViewController::numberOfRowsInSection(UI::TableView&, int)
{
    return int(comments().size());
}

std::shared_ptr<UI::TableViewCell> HXZendeskTicketViewController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier(CellIdentifier);
    if (!cell)
        cell = cellForRowAtIndexPath(indexPath, CellIdentifier);
    // A reused cell may still carry another row's text, so it is filled whether new or not.
    updateCell(*cell, indexPath);
    return cell;
}

double HXZendeskTicketViewController::heightForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    return heightForRowAtIndexPath(indexPath);
}

std::shared_ptr<UI::TableViewCell> HXZendeskTicketViewController::cellForRowAtIndexPath(UI::IndexPath, std::string const& reuseIdentifier)
{
    return std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Default, reuseIdentifier);
}

void HXZendeskTicketViewController::updateCell(UI::TableViewCell& cell, UI::IndexPath indexPath)
{
    auto comment = commentForRow(indexPath.row);
    cell.textLabel().setText(comment ? comment->text() : std::string());
}

double HXZendeskTicketViewController::heightForRowAtIndexPath(UI::IndexPath)
{
    // Until loadView() has made the table there is no row height to ask for, and 44 is used.
    return m_commentsTableView ? m_commentsTableView->rowHeight() : 44;
}
