#pragma once

#include "HXZendesk.h"

#include <foundation/NotificationCenter.h>
#include <screens/HXBaseViewController.h>
#include <ui/TableView.h>

// The user's support tickets, newest first. Refreshed whenever it appears and whenever the client
// saves a ticket. What opens from it is the application's business (the hooks below).
class HXZendeskTicketsViewController : public HXBaseViewController, public UI::TableViewDataSource, public UI::TableViewDelegate {
public:
    static constexpr char const* CellIdentifier = "CellIndentifier";

    HXZendeskTicketsViewController();
    std::string className() const override { return "HXZendeskTicketsViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void rightNavigationButtonTapped() override { addTicket(); }
    void ticketsDidChange();

    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;

    // Hooks: open the new-question screen, open the ticket of a row, make and fill a cell.
    virtual void addTicket() { }
    virtual void showTicketAtIndex(int row) { (void)row; }
    virtual std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::IndexPath indexPath, std::string const& reuseIdentifier);
    virtual void updateCell(UI::TableViewCell& cell, UI::IndexPath indexPath);

    // The ticket shown in a row: the newest in the first row.
    std::shared_ptr<HXZendeskTicket> ticketForRow(int row) const;
    std::shared_ptr<HXZendesk::TicketList> const& tickets() const { return m_tickets; }
    void setTickets(std::shared_ptr<HXZendesk::TicketList> tickets) { m_tickets = std::move(tickets); }
    std::shared_ptr<UI::TableView> const& ticketsTableView() const { return m_ticketsTableView; }

private:
    std::shared_ptr<UI::TableView> m_ticketsTableView;
    std::shared_ptr<HXZendesk::TicketList> m_tickets;
    Foundation::ObserverToken m_updateObserver;
};
