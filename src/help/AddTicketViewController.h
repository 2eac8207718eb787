#pragma once

#include "SupportScreenLook.h"

#include <HXZendeskAddTicketViewController.h>
#include <ui/ImageView.h>

// The new question as the application shows it: subject and question on a panel.
class AddTicketViewController : public SupportScreenLook<HXZendeskAddTicketViewController> {
public:
    std::string className() const override { return "AddTicketViewController"; }
    void loadView() override;

private:
    std::shared_ptr<UI::ImageView> m_panelImageView;
};
