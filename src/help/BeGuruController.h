#pragma once

#include <screens/BaseController.h>
#include <ui/AlertView.h>
#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>

// The page that invites users to contribute: a photo, a header, a text and a button that starts a
// mail to the support mailbox in the desktop's mail program.
class BeGuruController : public BaseController {
public:
    // The support mailbox and the subject of the mail; no mail is started without a mailbox.
    static constexpr char const* MailboxSetting = "SupportMailboxAddress";
    static constexpr char const* SubjectSetting = "SupportMailSubject";

    BeGuruController();
    std::string className() const override { return "BeGuruController"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void contactUsButtonTapped();
    // The "mailto:" address of the contact button; empty without a mailbox.
    static std::string contactURL();

    std::shared_ptr<UI::ImageView> const& photoImageView() const { return m_photoImageView; }
    std::shared_ptr<UI::Label> const& headerLabel() const { return m_headerLabel; }
    std::shared_ptr<UI::Label> const& bodyLabel() const { return m_bodyLabel; }
    std::shared_ptr<UI::Button> const& contactUsButton() const { return m_contactUsButton; }

private:
    std::shared_ptr<UI::ImageView> m_photoImageView;
    std::shared_ptr<UI::Label> m_headerLabel;
    std::shared_ptr<UI::Label> m_bodyLabel;
    std::shared_ptr<UI::Button> m_contactUsButton;
    std::shared_ptr<UI::AlertView> m_notSetUpAlert;
};
