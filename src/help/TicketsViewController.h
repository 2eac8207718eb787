#pragma once

#include "SupportScreenLook.h"

#include <HXZendeskTicketsViewController.h>

// The ticket list as the application shows it; it opens the new question and the conversations.
class TicketsViewController : public SupportScreenLook<HXZendeskTicketsViewController> {
public:
    std::string className() const override { return "TicketsViewController"; }
    void loadView() override;

    using HXZendeskTicketsViewController::cellForRowAtIndexPath;
    void addTicket() override;
    void showTicketAtIndex(int row) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::IndexPath indexPath, std::string const& reuseIdentifier) override;
};
