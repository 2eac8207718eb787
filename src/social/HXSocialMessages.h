#pragma once

#include <foundation/Value.h>

#include <optional>
#include <string>

// The texts the application posts, so that repeated posts do not all read the same: one picked at
// random from the list under a key of "facebook_messages.plist" or "twitter_messages.plist" in the
// bundle's folder of the interface language. The files are read anew on every call. Callers fill the
// chosen text with the safe formatter.
class HXSocialMessages {
public:
    static std::optional<std::string> facebookMessageWithKey(std::string const& key);
    static std::optional<std::string> twitterMessageWithKey(std::string const& key);
    // Nothing when the value is not an array, is empty, or the picked element is not a text.
    static std::optional<std::string> randomMessageFromArray(Foundation::Value const& array);

private:
    static std::optional<std::string> messageWithKey(std::string const& file, std::string const& key);
};
