#pragma once

#include "SupportScreenLook.h"

#include <HXZendeskRegisterViewController.h>
#include <ui/ImageView.h>

// The live-support registration as the application shows it: a panel with a heading and an
// explanation above the e-mail row.
class RegisterViewController : public SupportScreenLook<HXZendeskRegisterViewController> {
public:
    std::string className() const override { return "RegisterViewController"; }
    void loadView() override;

    std::shared_ptr<UI::Label> const& headingLabel() const { return m_headingLabel; }
    std::shared_ptr<UI::Label> const& explanationLabel() const { return m_explanationLabel; }

private:
    std::shared_ptr<UI::ImageView> m_panelImageView;
    std::shared_ptr<UI::Label> m_headingLabel;
    std::shared_ptr<UI::Label> m_explanationLabel;
};
