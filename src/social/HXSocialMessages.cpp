/*
 * Looks up a key in a bundled plist and picks one entry of the list found there at random. The two
 * public lookups differ only in the file name they hand to messageWithKey(). A missing file, a
 * root that is not a dictionary and an unusable value all end as nullopt.
 */
#include "HXSocialMessages.h"

#include <foundation/Bundle.h>
#include <foundation/Digest.h>
#include <foundation/Plist.h>

#include <cstring>

std::optional<std::string> HXSocialMessages::facebookMessageWithKey(std::string const& key) { return messageWithKey("facebook_messages.plist", key); }

std::optional<std::string> HXSocialMessages::twitterMessageWithKey(std::string const& key) { return messageWithKey("twitter_messages.plist", key); }

std::optional<std::string> HXSocialMessages::messageWithKey(std::string const& file, std::string const& key)
{
    auto path = Foundation::Bundle::pathForResource(file);
    if (!path)
        return std::nullopt;
    auto values = Foundation::Plist::readFile(*path);
    if (!values || !values->isDictionary())
        return std::nullopt;
    return randomMessageFromArray((*values)[key]);
}

std::optional<std::string> HXSocialMessages::randomMessageFromArray(Foundation::Value const& array)
{
    if (!array.isArray() || array.asArray().empty())
        return std::nullopt;
    auto bytes = Foundation::Digest::randomBytes(4);
    uint32_t random = 0;
    std::memcpy(&random, bytes.data(), std::min<size_t>(bytes.size(), sizeof random));
    // The remainder keeps the index inside the list: with 5 texts, a random value of 13 picks
    // index 3. The empty check above keeps the divisor from being zero.
    auto const& element = array.asArray()[random % array.asArray().size()];
    if (!element.isString())
        return std::nullopt;
    return element.toString();
}
