#pragma once

#include <optional>
#include <string>

// One pop-up of the cross-promotion service: an HTML page shown over the screen.
struct HXAdvertPopupObject {
    HXAdvertPopupObject() = default;
    HXAdvertPopupObject(std::string t, std::string code) : title(std::move(t)), htmlCode(std::move(code)) { }
    std::optional<std::string> title;
    std::optional<std::string> htmlCode;
};
