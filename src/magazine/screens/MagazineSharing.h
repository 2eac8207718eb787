#pragma once

#include <memory>
#include <optional>
#include <string>

namespace UI {
class ViewController;
}

// What the magazine screens need of the social-network clients: a random post text for a key, and
// the posts themselves. The application installs the clients it has; without one the Twitter
// button is hidden and the share buttons do nothing.
class MagazineSharing {
public:
    virtual ~MagazineSharing() = default;

    static MagazineSharing* shared();
    static void install(std::shared_ptr<MagazineSharing> sharing);

    virtual bool twitterIsAvailable() { return false; }
    virtual std::optional<std::string> facebookMessageWithKey(std::string const&) { return std::nullopt; }
    virtual std::optional<std::string> twitterMessageWithKey(std::string const&) { return std::nullopt; }
    // name and description are the localized application texts; popover is set on the tablet.
    virtual void streamPublishWithMessage(std::string const& /*message*/, std::string const& /*name*/, std::string const& /*description*/,
        UI::ViewController& /*parent*/, bool /*popover*/) { }
    virtual void updateWithMessage(std::string const& /*message*/, UI::ViewController& /*parent*/, bool /*popover*/) { }
};
