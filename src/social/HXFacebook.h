#pragma once

#include "HXFBPublishController.h"
#include "HXFBPublishControllerDelegate.h"
#include "HXFacebookDelegate.h"
#include "SocialSupport.h"

#include <foundation/NotificationCenter.h>
#include <foundation/Value.h>
#include <ui/Image.h>
#include <ui/ViewController.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Keys of a request's info.
inline constexpr char HXFacebookRequestInfoMessageKey[] = "HXFacebookRequestInfoMessageKey";
inline constexpr char HXFacebookRequestInfoNameKey[] = "HXFacebookRequestInfoNameKey";
inline constexpr char HXFacebookRequestInfoDescriptionKey[] = "HXFacebookRequestInfoDescriptionKey";
inline constexpr char HXFacebookRequestInfoImageKey[] = "HXFacebookRequestInfoImageKey";
inline constexpr char HXFacebookRequestInfoCaptionKey[] = "HXFacebookRequestInfoCaptionKey";
inline constexpr char HXFacebookRequestInfoDataKey[] = "HXFacebookRequestInfoDataKey";
inline constexpr char HXFacebookTimelineRequestURLKey[] = "HXFacebookTimelineRequestURLKey";
inline constexpr char HXFacebookTimelineRequestAccessTokenKey[] = "access_token";

// The social-network client. Every request is one short-lived object: the starting operation
// (HXFacebookRequests) makes it, it logs in first when no valid token is stored, performs its one
// request, tells its delegate and lets itself go after its last callback; nobody else holds it.
//
// The network is reached over plain HTTP at addresses that are settings: the login page
// ("FacebookAuthorizationURL") opens in the desktop browser and comes back as the opened URL
// "fb<application id>://authorize?...", accepted only while that login waits for it and only with
// the random state value it sent; the API ("FacebookGraphBaseURL") takes the token in an
// Authorization header. With those addresses empty (the default) nothing leaves the machine and
// every request ends in the network-error alert.
//
// The token lives in a file of the user's folder that only its owner may read, never in a log.
class HXFacebook : public std::enable_shared_from_this<HXFacebook>, public HXFBPublishControllerDelegate {
public:
    enum RequestType {
        RequestLogin = 0,
        RequestPublish = 1,
        RequestPhoto = 2,
        RequestSignUp = 3,
        RequestNone = 4,
        RequestAboutMe = 5,
        RequestLikes = 6,
        RequestInvitations = 7,
        RequestTimeline = 8,
        RequestVideo = 9,
        RequestUserPosts = 10,
    };

    struct Credentials {
        std::string accessToken;
        Foundation::Date expirationDate;
    };

    HXFacebook();
    ~HXFacebook() override;
    HXFacebook(HXFacebook const&) = delete;
    HXFacebook& operator=(HXFacebook const&) = delete;

    // Settings.
    static std::string applicationIdentifier();
    // "fb" followed by the application identifier, the scheme of returned logins.
    static std::string urlScheme();
    // The application's store page, the link of posts.
    static std::string appStorePageURL();
    // The picture of posts: "facebook_icon.png" under the public content address when one is set,
    // else under the content server's. Posts carry addresses others can open, so an address that is
    // not http or https (a local content folder) is left out, as an empty one is.
    static std::string postIconURL();
    // Whether the network can be reached at all: an application identifier, a login page and an API
    // address are set.
    static bool isConfigured();
    // Whether invitations can be sent: an application identifier and the dialog's address are set.
    static bool isDialogConfigured();

    // The stored login of the current user: a file in the user's folder, mode 0600.
    static std::string defaultCredentialsKey() { return "HXFacebookCredentials"; }
    static std::string credentialsPath();
    static std::optional<Credentials> storedCredentials();
    static bool storeCredentials(Credentials const& credentials);
    static void removeCredentials();
    // Moves a login kept under the old user-defaults key into the user's file and forgets the key.
    static void resignDefaultCredentialsKeyToUserDefaultsCredentialsKey();
    // The social network's cookies: this client keeps none (requests carry no cookies), so there is
    // nothing to delete beyond what the browser holds, which is not ours.
    static void removeFacebookCookies();

    // Properties.
    std::shared_ptr<UI::ViewController> const& parentController() const { return m_parentController; }
    void setParentController(std::shared_ptr<UI::ViewController> parent) { m_parentController = std::move(parent); }
    std::shared_ptr<HXFacebookDelegate> const& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<HXFacebookDelegate> delegate) { m_delegate = std::move(delegate); }
    bool shouldCreatePopover() const { return m_shouldCreatePopover; }
    void setShouldCreatePopover(bool value) { m_shouldCreatePopover = value; }
    Foundation::Dictionary const& requestInfo() const { return m_requestInfo; }
    void setRequestInfo(Foundation::Dictionary info) { m_requestInfo = std::move(info); }
    UI::ImageRef const& requestImage() const { return m_requestImage; }
    void setRequestImage(UI::ImageRef image) { m_requestImage = std::move(image); }
    int requestType() const { return m_requestType; }
    void setRequestType(int type) { m_requestType = type; }
    std::optional<Foundation::Dictionary> const& userInfoDictionary() const { return m_userInfoDictionary; }
    // A sign-up's login belongs to the profile its answer makes, not to the user at hand: it is kept
    // with the request and stored only for a new current user once the about-me answer has been
    // handed over (never when no new user came of it).
    void setLoginKeptForNewUser(bool kept) { m_loginKeptForNewUser = kept; }

    // Starting: takes the request's hold on itself and runs chain(), or the login or log-out alone.
    void start();
    void startLogin();
    void startLogout();
    // Whether a request waits for its login to come back.
    bool isLoginPending() const { return m_loginObserver.isActive(); }

    // A valid token is at hand (read from the user's file when the client has none).
    bool isAuthorized();

    // Hooks.
    virtual void loginDidFail();
    virtual void postDidFinish();
    virtual void postDidFail();
    virtual std::vector<std::string> appPermissions() const { return { "read_stream", "offline_access" }; }
    // The post form; null means none, and the post goes out without one.
    virtual std::shared_ptr<HXFBPublishController> publishController();

    void chain();
    // A URL the shell hands on while a login waits.
    void notificationHandleOpenURL(std::string const& url);

    // The post form's answers.
    void hxfbPublishController(HXFBPublishController& form, std::string const& message) override;
    void willDismissHXFBPublishController(HXFBPublishController& form) override;

    // The request of each kind.
    void requestUserInfoForSignUp();
    void requestAboutMe();
    void requestLikes();
    void requestUserPosts();
    void requestVideoUpload();
    void requestTimelinePost();
    void dialogSendInvitations();
    void photosUpload();
    void streamPublish();

    // The invitation dialog's answer (an opened URL).
    void dialogDidComplete(std::string const& url);

    // Recipient ids in a completed invitation dialog's URL: digits only, each once, in order.
    static std::vector<std::string> recipientsInDialogURL(std::string const& url);

protected:
    // Gives up the request's hold on itself; the object goes once the caller's own hold ends.
    void release();

private:
    void presentPublishController();
    void scheduleOnMain(void (HXFacebook::*request)());
    void waitForOpenedURL(std::string const& kind);
    // Ends the wait for an opened URL and withdraws this request's state value from the shell.
    void stopWaiting();
    void loginSucceeded(Credentials const& credentials);
    void loginEnded(bool cancelled);
    Net::Request apiRequest(std::string const& path, std::string const& method) const;
    void sendAPIRequest(Net::Request request);
    void requestLoaded(Foundation::Value const& result);
    void requestFailed(Net::Error const& error);
    void onMainTimelineFailedWithError(std::optional<Net::Error> const& error);
    void onMainTimelineSucceded();
    std::string infoString(char const* key) const;

    std::shared_ptr<UI::ViewController> m_parentController;
    std::shared_ptr<HXFacebookDelegate> m_delegate;
    bool m_shouldCreatePopover { false };
    Foundation::Dictionary m_requestInfo;
    UI::ImageRef m_requestImage;
    int m_requestType { RequestLogin };
    std::optional<Foundation::Dictionary> m_userInfoDictionary;

    std::optional<Credentials> m_credentials;
    bool m_loginKeptForNewUser { false };
    std::optional<Credentials> m_keptLogin;
    std::shared_ptr<HXFacebook> m_self;
    Foundation::ObserverToken m_loginObserver;
    // The random value the login or dialog sent while it waits; what comes back must carry it.
    std::string m_state;
    std::string m_waitingFor;
    std::weak_ptr<HXFBPublishController> m_form;
};

// Reads a file's bytes for the video upload; nothing when it cannot be read.
std::optional<Foundation::Data> readVideoFile(std::string const& path);

// The starting operations, sent to the client class whose objects they make (ZelvoFacebook in the
// application).
template<typename Client>
class HXFacebookRequests {
public:
    static std::shared_ptr<Client> facebook() { return std::make_shared<Client>(); }

    static void streamPublishWithMessage(std::optional<std::string> const& message, std::optional<std::string> const& name,
        std::optional<std::string> const& description, std::shared_ptr<UI::ViewController> parentController,
        std::shared_ptr<HXFacebookDelegate> delegate, bool shouldCreatePopover = false)
    {
        auto client = facebook();
        client->setParentController(std::move(parentController));
        client->setDelegate(std::move(delegate));
        client->setShouldCreatePopover(shouldCreatePopover);
        client->setRequestType(HXFacebook::RequestPublish);
        client->setRequestInfo(infoUntilMissing({ { HXFacebookRequestInfoMessageKey, message }, { HXFacebookRequestInfoNameKey, name },
            { HXFacebookRequestInfoDescriptionKey, description } }));
        client->start();
    }

    // The parent is also the delegate unless one is given.
    static void uploadVideoFile(std::string const& path, std::optional<std::string> const& title,
        std::optional<std::string> const& description, std::shared_ptr<UI::ViewController> parentController,
        std::shared_ptr<HXFacebookDelegate> delegate = nullptr)
    {
        auto client = facebook();
        client->setParentController(std::move(parentController));
        client->setDelegate(std::move(delegate));
        client->setRequestType(HXFacebook::RequestVideo);
        Foundation::Dictionary info = infoUntilMissing({ { HXFacebookRequestInfoNameKey, title }, { HXFacebookRequestInfoDescriptionKey, description } });
        if (title && description) {
            if (auto bytes = readVideoFile(path))
                info[HXFacebookRequestInfoDataKey] = Foundation::Value(std::move(*bytes));
        }
        client->setRequestInfo(std::move(info));
        client->start();
    }

    static void photosUploadWithCaption(std::optional<std::string> const& caption, UI::ImageRef image)
    {
        auto client = facebook();
        client->setRequestType(HXFacebook::RequestPhoto);
        if (caption) {
            client->setRequestInfo({ { HXFacebookRequestInfoCaptionKey, *caption } });
            client->setRequestImage(std::move(image));
        }
        client->start();
    }

    static void signUpWithParentController(std::shared_ptr<UI::ViewController> parent, std::shared_ptr<HXFacebookDelegate> delegate)
    {
        startKind(HXFacebook::RequestSignUp, std::move(parent), std::move(delegate));
    }

    // Logs in at once, also when a valid token is stored.
    static void signInWithParentController(std::shared_ptr<UI::ViewController> parent, std::shared_ptr<HXFacebookDelegate> delegate)
    {
        auto client = facebook();
        client->setParentController(std::move(parent));
        client->setDelegate(std::move(delegate));
        client->startLogin();
    }

    static void logoutWithDelegate(std::shared_ptr<HXFacebookDelegate> delegate)
    {
        auto client = facebook();
        client->setDelegate(std::move(delegate));
        client->startLogout();
    }

    static void loadAboutMeWithDelegate(std::shared_ptr<HXFacebookDelegate> delegate) { startKind(HXFacebook::RequestAboutMe, nullptr, std::move(delegate)); }
    // The about-me data for a sign-up: its login goes to the profile the delegate makes of the answer.
    static void loadAboutMeForNewUserWithDelegate(std::shared_ptr<HXFacebookDelegate> delegate)
    {
        auto client = facebook();
        client->setDelegate(std::move(delegate));
        client->setRequestType(HXFacebook::RequestAboutMe);
        client->setLoginKeptForNewUser(true);
        client->start();
    }
    static void loadLikesWithDelegate(std::shared_ptr<HXFacebookDelegate> delegate) { startKind(HXFacebook::RequestLikes, nullptr, std::move(delegate)); }
    static void loadUserPostsWithDelegate(std::shared_ptr<HXFacebookDelegate> delegate) { startKind(HXFacebook::RequestUserPosts, nullptr, std::move(delegate)); }

    static void sendAppInvitations(std::string const& message, std::shared_ptr<HXFacebookDelegate> delegate)
    {
        auto client = facebook();
        client->setDelegate(std::move(delegate));
        client->setRequestType(HXFacebook::RequestInvitations);
        client->setRequestInfo({ { HXFacebookRequestInfoMessageKey, message } });
        client->start();
    }

    // The parameters go out field by field; the token is added when the request is sent, so an
    // action that had to wait for a login carries the new token.
    static void postToTimelineWithRequestURLString(std::string const& url, Foundation::Dictionary const& fields,
        std::shared_ptr<HXFacebookDelegate> delegate)
    {
        auto client = facebook();
        client->setDelegate(std::move(delegate));
        client->setRequestType(HXFacebook::RequestTimeline);
        Foundation::Dictionary info = fields;
        if (!url.empty())
            info[HXFacebookTimelineRequestURLKey] = url;
        client->setRequestInfo(std::move(info));
        client->start();
    }

private:
    static Foundation::Dictionary infoUntilMissing(std::vector<std::pair<char const*, std::optional<std::string>>> const& values)
    {
        Foundation::Dictionary info;
        for (auto const& [key, value] : values) {
            if (!value)
                break;
            info[key] = *value;
        }
        return info;
    }

    static void startKind(int kind, std::shared_ptr<UI::ViewController> parent, std::shared_ptr<HXFacebookDelegate> delegate)
    {
        auto client = facebook();
        client->setParentController(std::move(parent));
        client->setDelegate(std::move(delegate));
        client->setRequestType(kind);
        client->start();
    }
};

