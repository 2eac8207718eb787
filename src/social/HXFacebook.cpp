/*
 * Carries out a social network request for a delegate, logging the user in first when there is no
 * valid login. Starting holds the object alive through m_self, and chain then either opens the
 * login page or picks the request by m_requestType. The page's answer comes back as an opened URL,
 * matched to this client by m_state, and a successful login runs chain again. A finished request
 * ends in release, which drops m_self, so methods that can reach it hold a local self until they
 * return.
 */
#include "HXFacebook.h"

#include <ZelvoAppDelegate.h>

#include <foundation/DateSource.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Json.h>
#include <foundation/ServerText.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <foundation/DeviceInfo.h>
#include <helpers/ExternalLink.h>
#include <net/FormEncoding.h>
#include <net/URL.h>
#include <net/URLOpener.h>
#include <ui/NavigationBar.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>

#include <OptionsManager.h>

#include <algorithm>
#include <cctype>

namespace {

using Foundation::Log;
using Foundation::Settings;

constexpr char CredentialsFileName[] = "HXFacebookCredentials.plist";
// A login without an expiry lives until it is logged out.
constexpr double LongLivedSeconds = 10.0 * 365 * 24 * 3600;
constexpr size_t MaximumTokenLength = 4096;

std::string lower(std::string text)
{
    // The parameter is an unsigned char because tolower is undefined for negative values, which a
    // plain char can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A token goes into a header line: printable characters of the usual token alphabets only.
bool isPlausibleToken(std::string const& token)
{
    // A space or a line break fails the test below, so an accepted token stays within the one
    // header line that apiRequest builds. The same test is applied to a token from a login answer,
    // from the credentials file and from the user defaults.
    if (token.empty() || token.size() > MaximumTokenLength)
        return false;
    return std::all_of(token.begin(), token.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '+' || c == '/' || c == '=';
    });
}

bool isDigits(std::string const& text)
{
    // The empty text is refused explicitly, since all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// What a post may carry: an address anyone can open, or nothing.
std::string publicAddress(std::string const& address)
{
    // A base address that points to a local file, for example, gives an empty string here, and
    // streamPublish then leaves the picture out.
    auto scheme = Net::URL::scheme(address);
    return scheme == "http" || scheme == "https" ? address : std::string();
}

std::string facebookLocalized(std::string const& key) { return Foundation::Strings::localized(key, "Localizable_HXFacebook"); }

std::string withQuery(std::string const& url, std::string const& query)
{
    if (query.empty())
        return url;
    // Keeps a query the address already has: "page?a=1" with "b=2" becomes "page?a=1&b=2", while
    // "page" becomes "page?b=2".
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

// The answer a request of each kind expects; anything else is a broken answer.
bool hasExpectedShape(int kind, Foundation::Value const& value)
{
    // An error can arrive with a successful status, so the body is checked for one before its
    // shape. A key that is present but null does not count as an error.
    if (value.isDictionary() && (!value["error"].isNull() || !value["error_code"].isNull()))
        return false;
    switch (kind) {
    case HXFacebook::RequestAboutMe:
    case HXFacebook::RequestUserPosts:
        return value.isDictionary();
    case HXFacebook::RequestLikes:
        return value.isDictionary() && value["data"].isArray();
    // The other kinds pass with whatever was parsed. Sign-up is among them: its answer is an array
    // of rows, which requestLoaded checks for itself.
    default:
        return true;
    }
}

}

std::optional<Foundation::Data> readVideoFile(std::string const& path)
{
    return Foundation::FileSystem::readFile(path);
}

HXFacebook::HXFacebook() = default;

// Takes a login that is still pending off the application's list, so that no state outlives the
// client that waits for it.
HXFacebook::~HXFacebook() { stopWaiting(); }

std::string HXFacebook::applicationIdentifier()
{
    auto identifier = Settings::string("FacebookApplicationID");
    // The identifier forms a URL scheme: digits only, or the client counts as not set up.
    return isDigits(identifier) ? identifier : std::string();
}

// An identifier of 123 gives "fb123". The redirect addresses for the login and the dialog are
// built from this scheme, and notificationHandleOpenURL compares an answer's scheme with it.
std::string HXFacebook::urlScheme() { return "fb" + applicationIdentifier(); }

std::string HXFacebook::appStorePageURL() { return Settings::string("AppStorePageURL"); }

std::string HXFacebook::postIconURL()
{
    // The public content address is preferred and the content server is the fallback. The result
    // is empty when neither is set, or when the chosen one is not an http or https address.
    auto base = Settings::string("PublicContentBaseURL");
    if (base.empty())
        base = Settings::string("ContentServerBaseURL");
    if (base.empty())
        return {};
    return publicAddress(Foundation::Formatter::format("%@/facebook_icon.png", base));
}

bool HXFacebook::isConfigured()
{
    // A login needs the application identifier, the page where the user authorizes and the base
    // address for the requests that follow. The dialog has its own test, because its page comes
    // from another setting.
    return !applicationIdentifier().empty() && !Settings::string("FacebookAuthorizationURL").empty()
        && !Settings::string("FacebookGraphBaseURL").empty();
}

bool HXFacebook::isDialogConfigured()
{
    return !applicationIdentifier().empty() && !Settings::string("FacebookDialogBaseURL").empty();
}

std::string HXFacebook::credentialsPath()
{
    // The login is kept per user, in the current user's folder. An empty path means there is no
    // such folder: reading then finds no login and storing reports failure.
    auto folder = OptionsManager::manager().currentUserDirectory();
    if (folder.empty())
        return {};
    return Foundation::Paths::join(folder, CredentialsFileName);
}

std::optional<HXFacebook::Credentials> HXFacebook::storedCredentials()
{
    auto path = credentialsPath();
    if (path.empty())
        return std::nullopt;
    auto stored = Social::readPrivatePlist(path);
    if (!stored)
        return std::nullopt;
    auto const& token = (*stored)["access_token"];
    auto const& expiry = (*stored)["expiration_date"];
    // The file is checked as strictly as an answer from the network: a wrong type or an
    // implausible token counts as no login at all, which makes chain ask for a new one.
    if (!token.isString() || !expiry.isDate() || !isPlausibleToken(token.toString()))
        return std::nullopt;
    return Credentials { token.toString(), *expiry.asDate() };
}

bool HXFacebook::storeCredentials(Credentials const& credentials)
{
    auto path = credentialsPath();
    if (path.empty())
        return false;
    Foundation::Dictionary stored;
    stored["access_token"] = credentials.accessToken;
    stored["expiration_date"] = Foundation::Value(credentials.expirationDate);
    return Social::writePrivatePlist(path, Foundation::Value(std::move(stored)));
}

void HXFacebook::removeCredentials()
{
    // Clears what is stored but not m_credentials, which startLogout resets itself. Without that
    // reset isAuthorized would go on answering from memory.
    auto path = credentialsPath();
    if (!path.empty())
        Foundation::FileSystem::remove(path);
    // Older runs kept the login in the user defaults; it must not outlive a log-out either.
    auto& defaults = Foundation::UserDefaults::standard();
    defaults.remove(defaultCredentialsKey());
    defaults.synchronize();
}

void HXFacebook::resignDefaultCredentialsKeyToUserDefaultsCredentialsKey()
{
    // Moves a login from the user defaults into the current user's credentials file. Since the
    // entry is removed at the end, a later call finds an empty dictionary and returns at once.
    auto& defaults = Foundation::UserDefaults::standard();
    auto old = defaults.dictionary(defaultCredentialsKey());
    if (old.empty())
        return;
    auto const& token = old["access_token"];
    auto const& expiry = old["expiration_date"];
    if (token.isString() && expiry.isDate() && isPlausibleToken(token.toString()))
        storeCredentials({ token.toString(), *expiry.asDate() });
    defaults.remove(defaultCredentialsKey());
    defaults.synchronize();
}

void HXFacebook::removeFacebookCookies() { }

void HXFacebook::release()
{
    // The waiting is ended first, while the object is certain to exist: dropping m_self may
    // destroy it, unless the caller holds a reference of its own.
    stopWaiting();
    m_self.reset();
}

void HXFacebook::stopWaiting()
{
    m_loginObserver.reset();
    // No state means nothing was announced to the application. This makes the method harmless to
    // repeat, as happens when an ended login calls it and release calls it again.
    if (m_state.empty())
        return;
    if (auto* application = ZelvoAppDelegate::shared())
        application->removePendingLoginState(m_state);
    m_state.clear();
}

void HXFacebook::start()
{
    // The client holds itself until release, so whoever starts it need not keep a reference while
    // the user is on the login page or a request is under way.
    m_self = shared_from_this();
    // Without a delegate set, the parent controller takes the role if it implements the interface.
    // Otherwise m_delegate stays null and the callbacks are skipped.
    if (!m_delegate)
        m_delegate = std::dynamic_pointer_cast<HXFacebookDelegate>(m_parentController);
    chain();
}

void HXFacebook::startLogin()
{
    m_self = shared_from_this();
    if (!m_delegate)
        m_delegate = std::dynamic_pointer_cast<HXFacebookDelegate>(m_parentController);
    // Goes to the login page even if a valid login is stored, unlike start. The request type makes
    // loginSucceeded release the client once the delegate has been told.
    m_requestType = RequestLogin;
    waitForOpenedURL("login");
}

void HXFacebook::startLogout()
{
    auto self = shared_from_this();
    // Both copies go, the one in memory and the stored one, before the delegate hears of it, so a
    // delegate that asks isAuthorized in its callback gets false.
    m_credentials.reset();
    removeCredentials();
    if (m_delegate)
        m_delegate->facebookDidLogout();
}

bool HXFacebook::isAuthorized()
{
    // The file is read when no login is in memory, and a login found there is kept for later
    // calls.
    if (!m_credentials)
        m_credentials = storedCredentials();
    if (!m_credentials || m_credentials->accessToken.empty())
        return false;
    // The expiry must lie strictly in the future: a login that expires at this very second no
    // longer counts, and chain then waits for a new one.
    return m_credentials->expirationDate.seconds > Foundation::DateSource::now().seconds;
}

void HXFacebook::loginDidFail() { Social::showAlert(facebookLocalized("InternetError"), {}, facebookLocalized("OkButtonTitle")); }

void HXFacebook::postDidFinish() { Social::showAlert({}, facebookLocalized("PostedSuccessfully"), facebookLocalized("OkButtonTitle")); }

void HXFacebook::postDidFail() { Social::showAlert(facebookLocalized("InternetError"), {}, facebookLocalized("OkButtonTitle")); }

std::shared_ptr<HXFBPublishController> HXFacebook::publishController() { return std::make_shared<HXFBPublishController>(); }

std::string HXFacebook::infoString(char const* key) const
{
    // A missing key and a value that is not a string both give an empty text, so the form's fields
    // can be filled without further checks.
    auto const* value = m_requestInfo.find(key);
    return value && value->isString() ? value->toString() : std::string();
}

void HXFacebook::scheduleOnMain(void (HXFacebook::*request)())
{
    // The request runs in a later turn of the main loop, so start returns before it can fail or
    // finish. The captured self keeps the client alive until then.
    auto self = shared_from_this();
    Foundation::RunLoop::main().performLater([self, request] { (self.get()->*request)(); });
}

void HXFacebook::chain()
{
    // Nothing is sent without a valid login. m_requestType is left as it is, so when
    // loginSucceeded calls this method again the request that had to wait is picked up below.
    if (!isAuthorized()) {
        waitForOpenedURL("login");
        return;
    }
    switch (m_requestType) {
    case RequestPublish: {
        auto form = publishController();
        // With no form, or no controller to present it, the post goes out directly with the texts
        // of the request info.
        if (!form || !m_parentController) {
            scheduleOnMain(&HXFacebook::streamPublish);
            return;
        }
        form->textView()->setText(infoString(HXFacebookRequestInfoMessageKey));
        form->nameLabel()->setText(infoString(HXFacebookRequestInfoNameKey));
        form->descriptionLabel()->setText(infoString(HXFacebookRequestInfoDescriptionKey));
        form->setDelegate(std::static_pointer_cast<HXFBPublishControllerDelegate>(shared_from_this()));
        // m_form does not own the form. The local pointer keeps it alive until
        // presentPublishController has handed it to a navigation controller.
        m_form = form;
        presentPublishController();
        return;
    }
    case RequestPhoto:
        scheduleOnMain(&HXFacebook::photosUpload);
        return;
    case RequestSignUp:
        scheduleOnMain(&HXFacebook::requestUserInfoForSignUp);
        return;
    case RequestAboutMe:
        scheduleOnMain(&HXFacebook::requestAboutMe);
        return;
    case RequestLikes:
        scheduleOnMain(&HXFacebook::requestLikes);
        return;
    case RequestInvitations:
        scheduleOnMain(&HXFacebook::dialogSendInvitations);
        return;
    case RequestVideo:
        scheduleOnMain(&HXFacebook::requestVideoUpload);
        return;
    case RequestUserPosts:
        scheduleOnMain(&HXFacebook::requestUserPosts);
        return;
    case RequestTimeline:
        requestTimelinePost();
        return;
    // A plain login ends up here after it succeeds: there is nothing to send, and loginSucceeded
    // does the rest.
    default:
        return;
    }
}

void HXFacebook::presentPublishController()
{
    auto form = m_form.lock();
    auto parent = m_parentController;
    if (!form || !parent)
        return;
    bool tablet = Foundation::DeviceInfo::isPad();
    // A tablet shows the form in a popover when asked to, and otherwise as a form sheet. A phone
    // presents it modally with the default style.
    if (tablet && m_shouldCreatePopover) {
        form->setContentSizeForViewInPopover({ 320, 420 });
        auto navigation = std::make_shared<UI::NavigationController>(form);
        auto popover = std::make_shared<UI::PopoverController>(navigation);
        popover->setDelegate(dynamic_cast<UI::PopoverControllerDelegate*>(parent.get()));
        auto const& parentView = parent->view();
        popover->presentPopoverFromRect(parentView->frame(), parentView.get(), 0, true);
        if (m_delegate)
            m_delegate->setActivePopoverController(popover);
        return;
    }
    auto navigation = std::make_shared<UI::NavigationController>(form);
    // The form gets a navigation controller of its own, so the bar's tint is copied from the
    // parent's to make the two look alike.
    if (auto* parentNavigation = parent->navigationController())
        navigation->navigationBar().setTintColor(parentNavigation->navigationBar().tintColor());
    if (tablet)
        navigation->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    parent->presentModalViewController(navigation, true);
}

void HXFacebook::waitForOpenedURL(std::string const& kind)
{
    auto self = shared_from_this();
    std::string address;
    Net::FormFields fields;
    // Ends an earlier wait first, so that its observer and its pending state do not linger once
    // m_state is replaced.
    stopWaiting();
    // Sixteen random bytes give 32 hexadecimal digits. The page is expected to send them back,
    // which lets notificationHandleOpenURL tell this client's answer from those meant for others.
    m_state = Foundation::Digest::hex(Foundation::Digest::randomBytes(16));
    if (kind == "login") {
        if (!isConfigured()) {
            Log::message("facebook - login - the social network is not set up");
            loginEnded(false);
            return;
        }
        std::string scope;
        // Permissions are joined with commas and no spaces; the separator is left out before the
        // first, so "a" and "b" give "a,b".
        for (auto const& permission : appPermissions())
            scope += (scope.empty() ? "" : ",") + permission;
        address = Settings::string("FacebookAuthorizationURL");
        fields = { { "client_id", applicationIdentifier() }, { "redirect_uri", urlScheme() + "://authorize" }, { "response_type", "token" },
            { "scope", scope }, { "state", m_state } };
    } else {
        address = Social::joinURL(Settings::string("FacebookDialogBaseURL"), "apprequests");
        if (address.empty() || !isDialogConfigured()) {
            Log::message("Send invitations fails");
            postDidFail();
            release();
            return;
        }
        fields = { { "app_id", applicationIdentifier() }, { "message", infoString(HXFacebookRequestInfoMessageKey) },
            { "redirect_uri", urlScheme() + "://dialog" }, { "state", m_state } };
    }
    m_waitingFor = kind;
    // The observer is held by the client itself, so capturing a strong pointer would form a cycle
    // and the client would never be destroyed.
    std::weak_ptr<HXFacebook> weak = self;
    m_loginObserver = Foundation::NotificationCenter::defaultCenter().addObserver(HXFacebookHandleOpenURLNotification,
        [weak](Foundation::Notification const& notification) {
            auto client = weak.lock();
            if (!client)
                return;
            auto const* url = notification.objectAs<std::string>();
            // Something that is not a URL ends nothing.
            if (!url)
                return;
            client->notificationHandleOpenURL(*url);
        });
    // The state is announced before the page opens, so the application knows it by the time an
    // answer can arrive. The matching removal is in stopWaiting.
    if (auto* application = ZelvoAppDelegate::shared())
        application->addPendingLoginState(m_state);
    // An opener that ends finding no program for the page leaves no answer to wait for either: this
    // one ends as it would had the opener not started, unless it has ended or another has begun.
    auto notOpened = [weak, kind, address, state = m_state](bool failed) {
        auto client = weak.lock();
        // An empty state means the wait is over, and a different one means a newer wait has begun.
        // In both cases a late failure of this page must not end anything.
        if (!failed || !client || client->m_state.empty() || client->m_state != state)
            return;
        Log::message(kind == "login" ? "facebook - login - the login page cannot be opened" : "Send invitations fails");
        client->stopWaiting();
        ExternalLink::showNotOpenedAlert(address, ExternalLink::Failure::NotTaken);
        client->release();
    };
    auto opened = Net::URLOpener::shared().open(withQuery(address, Net::formEncode(fields)), notOpened);
    if (opened != Net::URLOpener::Outcome::Handed) {
        // No page was shown, so no answer will come: this one fails now, the others wait on.
        Log::message(kind == "login" ? "facebook - login - the login page cannot be opened" : "Send invitations fails");
        // This also empties m_state, so if the opener still calls notOpened afterwards, that call
        // returns early and the user gets no second alert.
        stopWaiting();
        // Without a program to show the page the connection is not to blame: the user is told that
        // the page could not be opened, and shown its address (the request's fields, its state among
        // them, stay out of the alert).
        if (opened == Net::URLOpener::Outcome::NotStarted) {
            ExternalLink::showNotOpenedAlert(address, ExternalLink::Failure::NotStarted);
            release();
        } else if (kind == "login") {
            loginEnded(false);
        } else {
            postDidFail();
            release();
        }
    }
}

void HXFacebook::notificationHandleOpenURL(std::string const& url)
{
    auto self = shared_from_this();
    auto parameters = Social::urlParameters(url);
    // The state is compared before anything else is read from the URL, since every waiting client
    // observes the same notification. An answer without a state is ignored too.
    auto state = Social::parameter(parameters, "state");
    // Another login's or dialog's answer: this one waits on for its own.
    if (m_state.empty() || !state || !Foundation::Digest::constantTimeEquals(*state, m_state))
        return;
    // The answer has been matched, so the wait is over whatever the URL turns out to hold. A
    // repeat of the same URL then finds no observer and an empty state.
    stopWaiting();
    // The configured scheme is put in lower case because URL schemes do not depend on case.
    if (Net::URL::schemeOf(url) != lower(urlScheme())) {
        Log::message("facebook - dropped an opened URL of another scheme");
        release();
        return;
    }
    if (m_waitingFor == "dialog") {
        dialogDidComplete(url);
        return;
    }
    // An error in the answer is treated as the user's refusal: the delegate hears of a
    // cancellation and no alert is shown. A missing or implausible token below is a failure
    // instead, and does show one.
    if (Social::parameter(parameters, "error")) {
        loginEnded(true);
        return;
    }
    auto token = Social::parameter(parameters, "access_token").value_or("");
    if (!isPlausibleToken(token)) {
        loginEnded(false);
        return;
    }
    double lifetime = 0;
    // At most 11 digits are accepted, so the conversion cannot overflow. "3600" gives a login of
    // one hour; a missing, malformed, longer or zero value falls back to LongLivedSeconds.
    if (auto expiresIn = Social::parameter(parameters, "expires_in"); expiresIn && isDigits(*expiresIn) && expiresIn->size() < 12)
        lifetime = std::stod(*expiresIn);
    if (lifetime <= 0)
        lifetime = LongLivedSeconds;
    loginSucceeded({ token, Foundation::DateSource::now().adding(lifetime) });
}

void HXFacebook::loginSucceeded(Credentials const& credentials)
{
    auto self = shared_from_this();
    m_credentials = credentials;
    // A login kept for a new user is not written yet, because credentialsPath would choose the
    // folder of the user current now. requestLoaded stores it after the user has changed.
    if (m_loginKeptForNewUser)
        m_keptLogin = credentials;
    else if (!storeCredentials(credentials))
        Log::message("facebook - the login could not be stored");
    // Resumes the request that was waiting for this login. It comes before the delegate's
    // callback, and the local self covers a request that ends at once and releases the client.
    if (m_requestType != RequestNone)
        chain();
    if (m_delegate)
        m_delegate->facebookDidLogin();
    // Other kinds are still under way at this point and release the client when they end.
    if (m_requestType == RequestLogin)
        release();
}

void HXFacebook::loginEnded(bool cancelled)
{
    auto self = shared_from_this();
    // A failure shows an alert, while a cancellation is reported to the delegate without one,
    // since the user already knows.
    if (!cancelled)
        loginDidFail();
    else if (m_delegate)
        m_delegate->facebookCanceled();
    release();
}

Net::Request HXFacebook::apiRequest(std::string const& path, std::string const& method) const
{
    Net::Request request(Social::joinURL(Settings::string("FacebookGraphBaseURL"), path), method);
    // The token travels in a header and not in the address, so these requests do not show it in
    // their URL.
    if (m_credentials)
        request.setHeader("Authorization", "Bearer " + m_credentials->accessToken);
    return request;
}

void HXFacebook::sendAPIRequest(Net::Request request)
{
    auto self = shared_from_this();
    // An address that is empty or starts with a slash names no server. It takes the usual failure
    // path, so the user and the delegate are told as for any other error.
    if (request.url.empty() || request.url[0] == '/') {
        requestFailed({ Net::Error::UnsupportedURL, 0, "the social network's address is not set" });
        return;
    }
    // The callback holds the client until the answer arrives, independently of m_self.
    Social::send(std::move(request), [self](Social::Answer const& answer) {
        if (answer.error) {
            self->requestFailed(*answer.error);
            return;
        }
        if (!answer.isSuccess()) {
            self->requestFailed({ Net::Error::BadServerResponse, 0, Foundation::Formatter::format("the server answered with the status %d", int64_t(answer.statusCode())) });
            return;
        }
        auto result = Foundation::ServerText::parseJson(answer.body);
        // The checks go from the outside in: the transfer, then the status, then the body. Only a
        // body that parses and has the shape for m_requestType reaches requestLoaded.
        if (!result || !hasExpectedShape(self->m_requestType, *result)) {
            self->requestFailed({ Net::Error::BadServerResponse, 0, "the server's answer is not what was asked for" });
            return;
        }
        self->requestLoaded(*result);
    });
}

void HXFacebook::requestLoaded(Foundation::Value const& result)
{
    auto self = shared_from_this();
    if (m_requestType == RequestSignUp && result.isArray()) {
        if (m_delegate) {
            auto const& rows = result.asArray();
            // The query asks for one user, so the first row is taken. With no usable row the
            // details are reset and the delegate is called with none.
            if (!rows.empty() && rows.front().isDictionary())
                m_userInfoDictionary = rows.front().asDictionary();
            else
                m_userInfoDictionary.reset();
            m_delegate->facebookDidSignUpWithUserDetails(m_userInfoDictionary);
        }
    }
    if (m_delegate) {
        if (m_requestType == RequestAboutMe) {
            // The user is noted before and after the callback, because the delegate may create or
            // switch to one while handling the answer. A kept login is stored only if there is a
            // user afterwards and it differs from the earlier one.
            auto before = OptionsManager::manager().currentUserUUID();
            m_delegate->aboutMeDidLoad(result);
            auto after = OptionsManager::manager().currentUserUUID();
            if (m_keptLogin && after && after != before && !storeCredentials(*m_keptLogin))
                Log::message("facebook - the login could not be stored");
        } else if (m_requestType == RequestLikes) {
            m_delegate->likesDidLoad(result);
        } else if (m_requestType == RequestUserPosts) {
            m_delegate->userPostsDidLoad(result);
        }
    }
    // The excluded kinds hand data to the delegate or have their own ending. A published post, a
    // photo or a video brings nothing back to show, so the user gets the success message.
    if (m_requestType != RequestSignUp && m_requestType != RequestAboutMe && m_requestType != RequestLikes && m_requestType != RequestInvitations
        && m_requestType != RequestUserPosts)
        postDidFinish();
    release();
}

void HXFacebook::requestFailed(Net::Error const& error)
{
    auto self = shared_from_this();
    Log::message("error: %@", error.message);
    // The alert is shown for every kind that fails here, before the delegate gets the callback for
    // its kind.
    postDidFail();
    if (m_delegate) {
        if (m_requestType == RequestSignUp)
            m_delegate->facebookSignUpFailed();
        else if (m_requestType == RequestAboutMe)
            m_delegate->facebookAboutMeFailed();
        else if (m_requestType == RequestUserPosts)
            m_delegate->userPostsRequestFailedWithError(error);
    }
    release();
}

void HXFacebook::requestUserInfoForSignUp()
{
    // The query is encoded here because it contains spaces, commas and an equals sign. It asks for
    // JSON, the one format sendAPIRequest can parse.
    auto query = Net::formEncode({ { "query", "select uid, username, name, birthday_date, sex, email from user where uid = me()" }, { "format", "json" } });
    sendAPIRequest(apiRequest("method/facebook.fql.query?" + query, "GET"));
}

void HXFacebook::requestAboutMe() { sendAPIRequest(apiRequest("me", "GET")); }

void HXFacebook::requestLikes() { sendAPIRequest(apiRequest("me/likes", "GET")); }

void HXFacebook::requestUserPosts() { sendAPIRequest(apiRequest("me/posts", "GET")); }

void HXFacebook::requestVideoUpload()
{
    std::vector<Social::MultipartPart> parts;
    if (auto const* title = m_requestInfo.find(HXFacebookRequestInfoNameKey))
        parts.push_back({ "title", title->toString(), {}, {} });
    if (auto const* description = m_requestInfo.find(HXFacebookRequestInfoDescriptionKey))
        parts.push_back({ "description", description->toString(), {}, {} });
    // The privacy field is itself a small JSON object, written as text into an ordinary form part.
    parts.push_back({ "privacy", Foundation::Json::write(Foundation::Dictionary { { "value", "EVERYONE" } }), {}, {} });
    parts.push_back({ "contentType", "video/quicktime", {}, {} });
    // The file part is added only if the request info holds raw data; a value of another type is
    // passed over.
    if (auto const* data = m_requestInfo.find(HXFacebookRequestInfoDataKey); data && data->isData()) {
        auto const& bytes = data->asData();
        parts.push_back({ "video.mov", std::string(bytes.begin(), bytes.end()), "video.mov", "video/quicktime" });
    }
    // Twelve random bytes make 24 hexadecimal digits, which the content is very unlikely to
    // contain. Header and body must use the same boundary, or the server cannot split the parts.
    auto boundary = "zelvo-" + Foundation::Digest::hex(Foundation::Digest::randomBytes(12));
    auto request = apiRequest("videos", "POST");
    request.setHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.body = Social::multipartBody(parts, boundary);
    sendAPIRequest(std::move(request));
}

void HXFacebook::photosUpload()
{
    std::vector<Social::MultipartPart> parts;
    // Caption and image are both optional, and each adds a part only when it is present.
    if (auto const* caption = m_requestInfo.find(HXFacebookRequestInfoCaptionKey))
        parts.push_back({ "caption", caption->toString(), {}, {} });
    if (m_requestImage) {
        auto bytes = m_requestImage->encoded("jpeg", 90);
        parts.push_back({ "image", std::string(bytes.begin(), bytes.end()), "image.jpg", "image/jpeg" });
    }
    auto boundary = "zelvo-" + Foundation::Digest::hex(Foundation::Digest::randomBytes(12));
    auto request = apiRequest("method/photos.upload", "POST");
    request.setHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.body = Social::multipartBody(parts, boundary);
    sendAPIRequest(std::move(request));
}

void HXFacebook::streamPublish()
{
    Foundation::Dictionary attachment;
    if (auto const* name = m_requestInfo.find(HXFacebookRequestInfoNameKey))
        attachment["name"] = *name;
    if (auto const* description = m_requestInfo.find(HXFacebookRequestInfoDescriptionKey))
        attachment["description"] = *description;
    // Only addresses anyone can open leave the machine: without a public icon there is no picture,
    // and without a public store page no link.
    auto link = publicAddress(appStorePageURL());
    if (auto icon = postIconURL(); !icon.empty()) {
        Foundation::Dictionary media { { "type", "image" }, { "src", icon } };
        if (!link.empty())
            media["href"] = link;
        attachment["media"] = Foundation::Array { Foundation::Value(std::move(media)) };
    }
    // The attachment is one form field whose value is JSON, so it is serialized first and
    // form-encoded with the other fields afterwards.
    Net::FormFields fields { { "attachment", Foundation::Json::write(Foundation::Value(std::move(attachment))) } };
    if (auto const* message = m_requestInfo.find(HXFacebookRequestInfoMessageKey))
        fields.emplace_back("message", message->toString());
    fields.emplace_back("method", "stream.publish");
    // The action link is added only with a public store page, the same condition that gives the
    // picture its link above.
    if (!link.empty()) {
        Foundation::Dictionary action { { "text", Foundation::Strings::localized("ZELVOHD_APP_NAME") }, { "href", link } };
        fields.emplace_back("action_links", Foundation::Json::write(Foundation::Array { Foundation::Value(std::move(action)) }));
    }
    fields.emplace_back("format", "json");
    auto request = apiRequest("method/stream.publish", "POST");
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = Net::formEncode(fields);
    sendAPIRequest(std::move(request));
}

void HXFacebook::dialogSendInvitations() { waitForOpenedURL("dialog"); }

std::vector<std::string> HXFacebook::recipientsInDialogURL(std::string const& url)
{
    std::vector<std::string> recipients;
    for (auto const& [name, value] : Social::urlParameters(url)) {
        // Accepts names such as "to[0]" or "to[12]": five characters at least, with digits only
        // between the brackets. For "to[12]", six characters long, the part taken is two
        // characters from position 3, which is "12".
        if (name.size() < 5 || name.compare(0, 3, "to[") != 0 || name.back() != ']' || !isDigits(name.substr(3, name.size() - 4)))
            continue;
        // The value must be a numeric identifier of at most 32 digits. Other entries are skipped
        // without rejecting the rest of the list.
        if (!isDigits(value) || value.size() > 32)
            continue;
        // A recipient named twice is reported once, in the place where it first appeared.
        if (std::find(recipients.begin(), recipients.end(), value) == recipients.end())
            recipients.push_back(value);
    }
    return recipients;
}

void HXFacebook::dialogDidComplete(std::string const& url)
{
    auto self = shared_from_this();
    if (m_requestType == RequestInvitations) {
        bool success = false;
        // The word may stand in any parameter's name or value, so both "success=1" and
        // "result=success" count. Without it the delegate is not called and the failure is only
        // logged.
        for (auto const& [name, value] : Social::urlParameters(url))
            success = success || name.find("success") != std::string::npos || value.find("success") != std::string::npos;
        if (!success) {
            Log::message("Send invitations fails");
        } else if (m_delegate) {
            m_delegate->facebookInvitationsSentWithRecipients(recipientsInDialogURL(url));
        }
    }
    release();
}

void HXFacebook::requestTimelinePost()
{
    auto self = shared_from_this();
    auto url = infoString(HXFacebookTimelineRequestURLKey);
    Net::FormFields fields;
    for (auto const& [key, value] : m_requestInfo) {
        // The address is where the request goes, not a field of it. A token supplied by the caller
        // is left out as well, because the one from the current login is added below.
        if (key == HXFacebookTimelineRequestURLKey || key == HXFacebookTimelineRequestAccessTokenKey)
            continue;
        fields.emplace_back(key, value.toString());
    }
    // The token of the login at hand, also when this action had to wait for that login.
    if (isAuthorized())
        fields.emplace_back(HXFacebookTimelineRequestAccessTokenKey, m_credentials->accessToken);
    // Handled before anything is sent; the failure path tells the delegate and releases the
    // client.
    if (url.empty()) {
        Log::message("requestTimelinePost - error - request URL was not specified");
        onMainTimelineFailedWithError(Net::Error { Net::Error::UnsupportedURL, 0, "no address" });
        return;
    }
    Net::Request request(withQuery(url, Net::formEncode(fields)));
    request.timeout = 30;
    // The query carries the access token, so the address is logged without it.
    Log::message("request - %@", Social::withoutQuery(url));
    Social::send(std::move(request), [self](Social::Answer const& answer) {
        if (answer.error) {
            Log::message("requestTimelinePost - error - %@", answer.error->message);
            self->onMainTimelineFailedWithError(answer.error);
            return;
        }
        if (!answer.isSuccess()) {
            Net::Error error { Net::Error::BadServerResponse, 0, Foundation::Formatter::format("the server answered with the status %d", int64_t(answer.statusCode())) };
            Log::message("requestTimelinePost - error - %@", error.message);
            self->onMainTimelineFailedWithError(error);
            return;
        }
        auto reply = Foundation::ServerText::parseJson(answer.body);
        if (reply && reply->isDictionary()) {
            std::string keys;
            for (auto const& entry : reply->asDictionary())
                keys += (keys.empty() ? "" : ", ") + entry.first;
            // Only the names of the reply's fields are logged, not their values.
            Log::message("responseDict keys %@", keys);
            // The error is looked for before the identifier, so a reply that holds both counts as
            // failed. The delegate then gets no error object, since the transfer itself went well.
            if (reply->asDictionary().find("error")) {
                self->onMainTimelineFailedWithError(std::nullopt);
                return;
            }
            if (reply->asDictionary().find("id")) {
                self->onMainTimelineSucceded();
                return;
            }
        } else {
            Log::message("requestTimelinePost - the answer is not a dictionary");
        }
        self->release();
    });
}

void HXFacebook::onMainTimelineFailedWithError(std::optional<Net::Error> const& error)
{
    auto self = shared_from_this();
    Log::message("facebook - postToTimelineFailed - %@", error ? error->message : std::string("(null)"));
    if (m_delegate)
        m_delegate->postToTimelineFailedWithError(error);
    // Releasing comes after the delegate's callback, so the client is still whole while the
    // delegate deals with the failure.
    release();
}

void HXFacebook::onMainTimelineSucceded()
{
    auto self = shared_from_this();
    Log::message("facebook - postToTimelineSucceded");
    if (m_delegate)
        m_delegate->postToTimelineSucceded();
    release();
}

void HXFacebook::hxfbPublishController(HXFBPublishController&, std::string const& message)
{
    auto self = shared_from_this();
    if (!m_requestInfo.empty())
        m_requestInfo[HXFacebookRequestInfoMessageKey] = message;
    if (m_delegate)
        m_delegate->shouldDismissFacebookController();
    streamPublish();
}

void HXFacebook::willDismissHXFBPublishController(HXFBPublishController&)
{
    // Cancelling sends nothing: once the delegate has been asked to dismiss the form, the request
    // is over and the client lets itself go.
    auto self = shared_from_this();
    if (m_delegate)
        m_delegate->shouldDismissFacebookController();
    release();
}
