#pragma once

#include <foundation/Value.h>
#include <net/Response.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {
class PopoverController;
}

// What a social-network request tells whoever started it. Every method is optional; the defaults do
// nothing.
class HXFacebookDelegate {
public:
    virtual ~HXFacebookDelegate() = default;

    // The post form was published or cancelled: close it (modal sheet or popover).
    virtual void shouldDismissFacebookController() { }
    virtual void facebookCanceled() { }
    // A login succeeded and its token is stored.
    virtual void facebookDidLogin() { }
    // The profile query's first row, nothing when the answer held no row.
    virtual void facebookDidSignUpWithUserDetails(std::optional<Foundation::Dictionary> const&) { }
    virtual void facebookSignUpFailed() { }
    // Recipient ids: digits only, each once.
    virtual void facebookInvitationsSentWithRecipients(std::vector<std::string> const&) { }
    virtual void facebookDidLogout() { }
    virtual void aboutMeDidLoad(Foundation::Value const&) { }
    virtual void facebookAboutMeFailed() { }
    virtual void likesDidLoad(Foundation::Value const&) { }
    virtual void userPostsDidLoad(Foundation::Value const&) { }
    virtual void userPostsRequestFailedWithError(Net::Error const&) { }
    // The connection's error, or nothing when the endpoint answered with an "error" key.
    virtual void postToTimelineFailedWithError(std::optional<Net::Error> const&) { }
    virtual void postToTimelineSucceded() { }

    // A parent that asks for its post form in a popover keeps the popover and closes it on
    // shouldDismissFacebookController.
    virtual void setActivePopoverController(std::shared_ptr<UI::PopoverController>) { }
};

// About-me keys: the field names of the profile object.
inline constexpr char HXFacebookUserIdKey[] = "id";
inline constexpr char HXFacebookUserUsernameKey[] = "username";
inline constexpr char HXFacebookUserNameKey[] = "name";
inline constexpr char HXFacebookUserGenderKey[] = "gender";
inline constexpr char HXFacebookUserBirthdayKey[] = "birthday";
inline constexpr char HXFacebookUserEmailKey[] = "email";
