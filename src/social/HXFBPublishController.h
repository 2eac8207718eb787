#pragma once

#include "HXFBPublishControllerDelegate.h"

#include <screens/HXViewController.h>
#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/TextView.h>

#include <memory>
#include <string>

// The form a wall post is shown in before it is published: an editable message, the post's name and
// description, publish and cancel. It knows nothing of the network: its client fills it, presents it
// and hears the answer; it never closes itself.
class HXFBPublishController : public HXViewController {
public:
    HXFBPublishController();
    std::string className() const override { return "HXFBPublishController"; }

    void loadView() override;
    std::string portraitBackgroundImageName() const override { return "iphone_images/fb_background.png"; }

    // Cancel.
    void leftNavigationButtonTapped() override;
    virtual void publishButtonTouched();

    std::shared_ptr<UI::Label> const& titleLabel() const { return m_titleLabel; }
    std::shared_ptr<UI::TextView> const& textView() const { return m_textView; }
    std::shared_ptr<UI::Label> const& nameLabel() const { return m_nameLabel; }
    std::shared_ptr<UI::Label> const& descriptionLabel() const { return m_descriptionLabel; }
    std::shared_ptr<UI::ImageView> const& panelImageView() const { return m_panelImageView; }
    std::shared_ptr<UI::Button> const& publishButton() const { return m_publishButton; }

    // Not owned: the client that made the form.
    std::shared_ptr<HXFBPublishControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<HXFBPublishControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // Texts of the form's own strings table.
    static std::string localized(std::string const& key);

protected:
    void sendPublish();

private:
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::TextView> m_textView;
    std::shared_ptr<UI::Label> m_nameLabel;
    std::shared_ptr<UI::ImageView> m_panelImageView;
    std::shared_ptr<UI::Label> m_descriptionLabel;
    std::shared_ptr<UI::Button> m_publishButton;
    std::weak_ptr<HXFBPublishControllerDelegate> m_delegate;
};
