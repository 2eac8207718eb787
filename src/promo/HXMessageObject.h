#pragma once

#include <optional>
#include <string>

// One message of the cross-promotion service: a short text with up to two buttons.
struct HXMessageObject {
    std::string messageText;
    std::string messageHeader;
    // Nothing when the service's link was no http or https address.
    std::optional<std::string> okUrl;
    // The link as the service gave it, shown when it cannot be opened.
    std::string okLink;
    std::string okText;
    std::string cancelText;
};
