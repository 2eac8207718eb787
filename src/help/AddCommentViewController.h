#pragma once

#include "SupportScreenLook.h"

#include <HXZendeskAddCommentViewController.h>
#include <ui/ImageView.h>

// The reply as the application shows it: the text on a panel.
class AddCommentViewController : public SupportScreenLook<HXZendeskAddCommentViewController> {
public:
    std::string className() const override { return "AddCommentViewController"; }
    void loadView() override;

private:
    std::shared_ptr<UI::ImageView> m_panelImageView;
};
