#pragma once

#include <optional>
#include <string>

// One cached advert screen as the readers see it.
struct HXAdvertObject {
    std::string advertText;
    std::string advertHeader;
    std::optional<std::string> portraitImage;
    std::optional<std::string> landscapeImage;
    // Set even when the file is missing.
    std::string iconImage;
    std::optional<std::string> buyUrl;
    // The link as the service gave it, shown when it cannot be opened.
    std::string buyLink;
    std::string advertId;
};
