#pragma once

#include "SupportScreenLook.h"

#include <HXZendeskTicketViewController.h>

// A conversation as the application shows it: the user's comments and support's answers as bubbles
// of their own; it opens the reply.
class TicketViewController : public SupportScreenLook<HXZendeskTicketViewController> {
public:
    std::string className() const override { return "TicketViewController"; }
    void loadView() override;

    using HXZendeskTicketViewController::cellForRowAtIndexPath;
    using HXZendeskTicketViewController::heightForRowAtIndexPath;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::IndexPath indexPath, std::string const& reuseIdentifier) override;
    void updateCell(UI::TableViewCell& cell, UI::IndexPath indexPath) override;
    double heightForRowAtIndexPath(UI::IndexPath indexPath) override;
    void addComment() override;
};
