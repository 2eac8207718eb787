#pragma once

#include "HXTwitterPublishControllerDelegate.h"

#include <screens/HXViewController.h>
#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/TextView.h>

#include <memory>
#include <string>

// The tweet form: an editable text with send and cancel. Its client fills it and hears the answer;
// the name and description labels stay empty.
class HXTwitterPublishController : public HXViewController {
public:
    HXTwitterPublishController();
    std::string className() const override { return "HXTwitterPublishController"; }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;

    // Cancel and send.
    void leftNavigationButtonTapped() override;
    void rightNavigationButtonTapped() override;
    virtual void publishButtonTouched();

    std::shared_ptr<UI::Label> const& titleLabel() const { return m_titleLabel; }
    std::shared_ptr<UI::TextView> const& textView() const { return m_textView; }
    std::shared_ptr<UI::Label> const& nameLabel() const { return m_nameLabel; }
    std::shared_ptr<UI::Label> const& descriptionLabel() const { return m_descriptionLabel; }
    std::shared_ptr<UI::ImageView> const& panelImageView() const { return m_panelImageView; }
    std::shared_ptr<UI::Button> const& publishButton() const { return m_publishButton; }

    std::shared_ptr<HXTwitterPublishControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<HXTwitterPublishControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    static std::string localized(std::string const& key);

private:
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::TextView> m_textView;
    std::shared_ptr<UI::Label> m_nameLabel;
    std::shared_ptr<UI::ImageView> m_panelImageView;
    std::shared_ptr<UI::Label> m_descriptionLabel;
    std::shared_ptr<UI::Button> m_publishButton;
    std::weak_ptr<HXTwitterPublishControllerDelegate> m_delegate;
};
