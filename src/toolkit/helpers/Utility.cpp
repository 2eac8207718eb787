/*
 * Answers each question by asking the reachability monitor, the device information or the user
 * defaults at the time of the call, and caches nothing. The two language functions both work from
 * the one space-separated list of content languages.
 */
#include <helpers/Utility.h>

#include <foundation/DeviceInfo.h>
#include <foundation/UserDefaults.h>
#include <foundation/Value.h>
#include <net/Reachability.h>

#include <string_view>

using namespace Foundation;

bool Utility::isInternetConnectionReachable()
{
    return Net::Reachability::shared().currentReachabilityStatus() != Net::Reachability::NotReachable;
}

bool Utility::isIpad()
{
    return DeviceInfo::idiom() == DeviceInfo::Idiom::Pad;
}

bool Utility::isRetina()
{
    return leadingDouble(DeviceInfo::systemVersion()) >= 4.0 && DeviceInfo::scale() == 2.0;
}

std::string Utility::deviceLanguageForContent()
{
    std::string_view supported(ContentLanguages);
    // The person's order of preference decides, not the order of the list: "ja", "fr", "en" gives
    // "fr".
    for (auto const& language : UserDefaults::standard().preferredLanguages()) {
        // A substring test, as the stored choice has always been made: "de-CH" does not match and
        // the next language is tried.
        if (!language.empty() && supported.find(language) != std::string_view::npos)
            return language;
    }
    return "en";
}

std::vector<std::string> Utility::deviceLanguagesForContent()
{
    std::vector<std::string> languages;
    std::string_view text(ContentLanguages);
    size_t start = 0;
    // Each pass takes the text up to the next space. The last code has no space after it, so it
    // runs to the end of the list and ends the loop.
    while (start <= text.size()) {
        auto space = text.find(' ', start);
        languages.emplace_back(text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    return languages;
}
