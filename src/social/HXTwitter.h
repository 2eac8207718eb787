#pragma once

#include "HXTwitterDelegate.h"
#include "HXTwitterPublishController.h"
#include "HXTwitterPublishControllerDelegate.h"
#include "MicroblogAccount.h"

#include <ui/AlertView.h>
#include <ui/ViewController.h>

#include <memory>
#include <string>

// One microblog post: it shows an editable tweet form, sends the status update with the computer's
// microblog account and reports the result in an alert. The service's address is a setting
// ("TwitterAPIBaseURL"); while it is empty the microblog is unavailable and nothing leaves the
// machine. The account is asked for the first time a post needs it and kept (MicroblogAccount); the
// request carries its key in an Authorization header.
class HXTwitter : public std::enable_shared_from_this<HXTwitter>, public HXTwitterPublishControllerDelegate, public UI::AlertViewDelegate {
public:
    HXTwitter();
    ~HXTwitter() override;
    HXTwitter(HXTwitter const&) = delete;
    HXTwitter& operator=(HXTwitter const&) = delete;

    // The microblog can be offered at all: its service address is set.
    static bool twitterIsAvailable();
    // An account is at hand as well.
    static bool twitterIsEnabled();

    // The hashtag word appended to every status, or nothing.
    virtual std::string tag() const { return {}; }
    // The form to show; none posts at once.
    virtual std::shared_ptr<HXTwitterPublishController> publishController() { return nullptr; }

    std::string const& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }
    std::shared_ptr<UI::ViewController> const& parentController() const { return m_parentController; }
    void setParentController(std::shared_ptr<UI::ViewController> parent) { m_parentController = std::move(parent); }
    std::shared_ptr<HXTwitterDelegate> const& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<HXTwitterDelegate> delegate) { m_delegate = std::move(delegate); }
    bool shouldCreatePopover() const { return m_shouldCreatePopover; }
    void setShouldCreatePopover(bool value) { m_shouldCreatePopover = value; }
    int forceDeviceOrientation() const { return m_forceDeviceOrientation; }
    void setForceDeviceOrientation(int orientation) { m_forceDeviceOrientation = orientation; }

    // Takes the post's hold on itself and runs chain().
    void start();
    void chain();
    void updateTwitter();
    void sendUpdate();
    // The status text as it is sent: the message, then the hashtag when the class has one.
    std::string statusText() const;

    void hxTwitterPublishController(HXTwitterPublishController& form, std::string const& message) override;
    void willDismissHXTwitterPublishController(HXTwitterPublishController& form) override;
    // The account question's answer.
    void clickedButtonAtIndex(UI::AlertView& alert, int buttonIndex) override;

protected:
    void release();

private:
    void askForAccount();
    void showAlert(std::string const& titleKey);

    std::string m_message;
    std::shared_ptr<UI::ViewController> m_parentController;
    std::shared_ptr<HXTwitterDelegate> m_delegate;
    bool m_shouldCreatePopover { false };
    int m_forceDeviceOrientation { 0 };
    std::shared_ptr<HXTwitter> m_self;
    std::shared_ptr<UI::AlertView> m_accountAlert;
};

// The starting operations, sent to the class whose posts they make (ZelvoTwitter in the application).
template<typename Client>
class HXTwitterRequests {
public:
    static std::shared_ptr<Client> twitter() { return std::make_shared<Client>(); }

    static void updateWithMessage(std::string const& message, std::shared_ptr<UI::ViewController> parent,
        std::shared_ptr<HXTwitterDelegate> delegate, bool shouldCreatePopover, int forceDeviceOrientation = 0)
    {
        auto post = twitter();
        post->setMessage(message);
        post->setParentController(std::move(parent));
        post->setDelegate(std::move(delegate));
        post->setShouldCreatePopover(shouldCreatePopover);
        post->setForceDeviceOrientation(forceDeviceOrientation);
        post->start();
    }
    // The parent is the delegate when it is one.
    static void updateWithMessage(std::string const& message, std::shared_ptr<UI::ViewController> parent, bool shouldCreatePopover = false)
    {
        auto delegate = std::dynamic_pointer_cast<HXTwitterDelegate>(parent);
        updateWithMessage(message, std::move(parent), std::move(delegate), shouldCreatePopover, 0);
    }
};
