#pragma once

#include "HXFBPublishControllerDelegate.h"
#include "SocialPublishForm.h"

#include <memory>
#include <string>

// The form a wall post is shown in before it is published: an editable message, the post's name and
// description, publish and cancel. It knows nothing of the network: its client fills it, presents it
// and hears the answer; it never closes itself.
class HXFBPublishController : public SocialPublishForm {
public:
    HXFBPublishController();
    std::string className() const override { return "HXFBPublishController"; }

    std::string portraitBackgroundImageName() const override { return "iphone_images/fb_background.png"; }

    // Cancel.
    void leftNavigationButtonTapped() override;
    void publishButtonTouched() override;

    // Not owned: the client that made the form.
    std::shared_ptr<HXFBPublishControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<HXFBPublishControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // Texts of the form's own strings table.
    static std::string localized(std::string const& key);

protected:
    std::string publishButtonTitle() const override { return localized("MessagePrompt"); }
    void sendPublish();

private:
    std::weak_ptr<HXFBPublishControllerDelegate> m_delegate;
};
