/*
 * Carries one status post from start() to a result alert. chain() checks the service address and
 * the stored account and asks for the account when there is none; updateTwitter() then shows the
 * form, or posts at once, and sendUpdate() sends the text. The object owns itself through m_self
 * while it waits for the user or the network. The paths that end a post go through release(),
 * which drops that hold.
 */
#include "HXTwitter.h"

#include "SocialSupport.h"

#include <foundation/DeviceInfo.h>
#include <foundation/Json.h>
#include <foundation/ServerText.h>
#include <foundation/Log.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <net/FormEncoding.h>
#include <ui/NavigationBar.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>
#include <ui/TextField.h>

namespace {

std::string localized(std::string const& key) { return Foundation::Strings::localized(key, "Localizable_HXTwitter"); }

std::string statusUpdateURL() { return Social::joinURL(Foundation::Settings::string("TwitterAPIBaseURL"), "/1/statuses/update.json"); }

}

HXTwitter::HXTwitter() = default;

// The alert was given a plain pointer to this object as its delegate, so it is detached before the
// object goes away.
HXTwitter::~HXTwitter()
{
    if (m_accountAlert)
        m_accountAlert->setDelegate(nullptr);
}

bool HXTwitter::twitterIsAvailable() { return !Foundation::Settings::string("TwitterAPIBaseURL").empty(); }

bool HXTwitter::twitterIsEnabled() { return twitterIsAvailable() && MicroblogAccount::stored().has_value(); }

// Can destroy the object, when m_self was its last owner. Callers therefore keep a local shared
// pointer, self, until they return.
void HXTwitter::release()
{
    if (m_accountAlert) {
        m_accountAlert->setDelegate(nullptr);
        m_accountAlert.reset();
    }
    m_self.reset();
}

void HXTwitter::start()
{
    // updateWithMessage() drops its own pointer when start() returns, so without this hold the
    // post would die while an alert or the form is still open. The object must already belong to a
    // shared_ptr.
    m_self = shared_from_this();
    chain();
}

void HXTwitter::chain()
{
    auto self = shared_from_this();
    if (!twitterIsAvailable()) {
        showAlert("Twitter_AccountError");
        release();
        return;
    }
    if (twitterIsEnabled()) {
        updateTwitter();
        return;
    }
    askForAccount();
}

void HXTwitter::askForAccount()
{
    m_accountAlert = std::make_shared<UI::AlertView>(localized("Twitter_AccountPromptTitle"), localized("Twitter_AccountPromptMessage"), this,
        localized("CancelButtonTitle"), std::vector<std::string> { localized("OkButtonTitle") });
    m_accountAlert->setAlertViewStyle(UI::AlertView::Style::LoginAndPasswordInput);
    m_accountAlert->show();
}

void HXTwitter::clickedButtonAtIndex(UI::AlertView& alert, int buttonIndex)
{
    auto self = shared_from_this();
    if (&alert != m_accountAlert.get())
        return;
    // Stays false after cancel, a missing text field or a failed store(); each of these shows the
    // account alert and ends the post.
    bool stored = false;
    if (buttonIndex != alert.cancelButtonIndex()) {
        auto* name = alert.textFieldAtIndex(0);
        auto* key = alert.textFieldAtIndex(1);
        if (name && key)
            stored = MicroblogAccount::store({ name->text(), key->text() });
    }
    m_accountAlert->setDelegate(nullptr);
    m_accountAlert.reset();
    if (!stored) {
        showAlert("Twitter_AccountError");
        release();
        return;
    }
    updateTwitter();
}

void HXTwitter::updateTwitter()
{
    auto self = shared_from_this();
    auto form = publishController();
    auto parent = m_parentController;
    if (!form || !parent) {
        // Without a form, or a parent to show it on, the message goes out as it was set. Sending
        // waits for a later turn of the main run loop, and the captured self keeps the post alive
        // until then.
        Foundation::RunLoop::main().performLater([self] { self->sendUpdate(); });
        return;
    }
    form->textView()->setText(m_message);
    // The form holds its delegate weakly, so this does not keep the post alive; m_self does, while
    // the user edits.
    form->setDelegate(std::static_pointer_cast<HXTwitterPublishControllerDelegate>(self));
    bool tablet = Foundation::DeviceInfo::isPad();
    auto navigation = std::make_shared<UI::NavigationController>(form);
    // A popover needs both a tablet and the caller's wish. Otherwise the form is presented
    // modally, as a form sheet on a tablet.
    if (tablet && m_shouldCreatePopover) {
        form->setContentSizeForViewInPopover({ 320, 420 });
        auto popover = std::make_shared<UI::PopoverController>(navigation);
        auto const& parentView = parent->view();
        popover->presentPopoverFromRect(parentView->frame(), parentView.get(), 0, true);
        if (m_delegate)
            m_delegate->setActivePopoverController(popover);
        return;
    }
    if (auto* parentNavigation = parent->navigationController())
        navigation->navigationBar().setTintColor(parentNavigation->navigationBar().tintColor());
    if (tablet)
        navigation->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    parent->presentModalViewController(navigation, true);
}

std::string HXTwitter::statusText() const
{
    auto hashtag = tag();
    if (hashtag.empty())
        return m_message;
    // With the message "Hello" and the tag "news" this gives "Hello #news". The message is an
    // argument, not the format, so a percent sign typed by the user is not taken as a placeholder.
    return Foundation::Formatter::format("%@ #%@", m_message, hashtag);
}

void HXTwitter::sendUpdate()
{
    auto self = shared_from_this();
    // An empty text ends the post without an alert.
    if (m_message.empty()) {
        release();
        return;
    }
    auto account = MicroblogAccount::stored();
    if (!account) {
        release();
        return;
    }
    auto url = statusUpdateURL();
    if (url.empty()) {
        showAlert("Twitter_InternetErrorAlert");
        release();
        return;
    }
    Net::Request request(url, "POST");
    request.setHeader("Authorization", "Bearer " + account->accessKey);
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = Net::formEncode({ { "status", statusText() } });
    Social::send(std::move(request), [self](Social::Answer const& answer) {
        // Stands for a transport error, for a status other than 200 and 403, and for a 200 whose
        // body is not a JSON dictionary. Only a 200 with a dictionary counts as posted.
        std::string title = "Twitter_InternetErrorAlert";
        if (!answer.error && answer.statusCode() == 200) {
            auto reply = Foundation::ServerText::parseJson(answer.body);
            if (reply && reply->isDictionary())
                title = "Twitter_PostSuccessAlert";
        } else if (!answer.error && answer.statusCode() == 403) {
            title = "Twitter_PostLimitAlert";
        }
        if (answer.error)
            Foundation::Log::message("twitter - status update failed - %@", answer.error->message);
        self->showAlert(title);
        self->release();
    });
}

void HXTwitter::showAlert(std::string const& titleKey)
{
    Social::showAlert(localized(titleKey), {}, localized("OkButtonTitle"));
}

// The edited text replaces the message before sending. sendUpdate() may release the post at once,
// for example when the text is empty, so self keeps m_delegate valid for the call after it.
void HXTwitter::hxTwitterPublishController(HXTwitterPublishController&, std::string const& message)
{
    auto self = shared_from_this();
    m_message = message;
    sendUpdate();
    if (m_delegate)
        m_delegate->shouldDismissTwitterController();
}

// The delegate is told to close the form before release() gives up the post; nothing is sent.
void HXTwitter::willDismissHXTwitterPublishController(HXTwitterPublishController&)
{
    auto self = shared_from_this();
    if (m_delegate)
        m_delegate->shouldDismissTwitterController();
    release();
}
