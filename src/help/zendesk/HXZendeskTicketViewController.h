#pragma once

#include "HXZendesk.h"

#include <foundation/NotificationCenter.h>
#include <screens/HXBaseViewController.h>
#include <ui/TableView.h>

// One ticket's conversation, newest comment first. Refreshed whenever it appears and whenever the
// client saves this ticket. What opens from it is the application's business (the hooks below).
class HXZendeskTicketViewController : public HXBaseViewController, public UI::TableViewDataSource, public UI::TableViewDelegate {
public:
    static constexpr char const* CellIdentifier = "CellIndentifier";

    HXZendeskTicketViewController();
    std::string className() const override { return "HXZendeskTicketViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void rightNavigationButtonTapped() override { addComment(); }
    void ticketsDidChange(std::shared_ptr<HXZendeskTicket> const& ticket);

    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    double heightForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;

    // Hooks: open the reply screen, make and fill a cell, give a row's height.
    virtual void addComment() { }
    std::string reuseIdentifierForRowAtIndexPath(UI::IndexPath) const { return CellIdentifier; }
    virtual std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::IndexPath indexPath, std::string const& reuseIdentifier);
    virtual void updateCell(UI::TableViewCell& cell, UI::IndexPath indexPath);
    virtual double heightForRowAtIndexPath(UI::IndexPath indexPath);

    // The comment shown in a row: the newest in the first row.
    std::shared_ptr<HXZendeskComment> commentForRow(int row) const;
    std::shared_ptr<HXZendeskTicket> const& ticket() const { return m_ticket; }
    void setTicket(std::shared_ptr<HXZendeskTicket> ticket) { m_ticket = std::move(ticket); }
    // The ticket's own list, so comments accepted later show at the next refresh.
    HXZendeskTicket::CommentList const& comments() const;
    std::shared_ptr<UI::TableView> const& commentsTableView() const { return m_commentsTableView; }

private:
    std::shared_ptr<HXZendeskTicket> m_ticket;
    std::shared_ptr<UI::TableView> m_commentsTableView;
    Foundation::ObserverToken m_updateObserver;
};
