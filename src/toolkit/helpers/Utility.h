#pragma once

#include <string>
#include <vector>

// Device and environment questions.
class Utility {
public:
    static constexpr char const* ContentLanguages = "en ru de es it fr";

    // Read from the reachability monitor at the moment of the call.
    static bool isInternetConnectionReachable();
    static bool isIpad();
    // A system version reading as 4 or more and a screen scale of exactly 2.
    static bool isRetina();
    // The first preferred language (user defaults "AppleLanguages") that occurs in "en ru de es it fr",
    // else "en".
    static std::string deviceLanguageForContent();
    static std::vector<std::string> deviceLanguagesForContent();
};
