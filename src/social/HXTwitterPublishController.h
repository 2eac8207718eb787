#pragma once

#include "HXTwitterPublishControllerDelegate.h"
#include "SocialPublishForm.h"

#include <memory>
#include <string>

// The tweet form: an editable text with send and cancel. Its client fills it and hears the answer;
// the name and description labels stay empty.
class HXTwitterPublishController : public SocialPublishForm {
public:
    HXTwitterPublishController();
    std::string className() const override { return "HXTwitterPublishController"; }

    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;

    // Cancel and send.
    void leftNavigationButtonTapped() override;
    void rightNavigationButtonTapped() override;
    void publishButtonTouched() override;

    std::shared_ptr<HXTwitterPublishControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<HXTwitterPublishControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    static std::string localized(std::string const& key);

protected:
    std::string publishButtonTitle() const override;

private:
    std::weak_ptr<HXTwitterPublishControllerDelegate> m_delegate;
};
