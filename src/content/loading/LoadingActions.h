#pragma once

#include <net/Response.h>

#include <functional>
#include <memory>
#include <optional>

// What a loading screen does when one of its tasks ends: on success, on failure (with the error, or
// nothing when the network was missing or the last attempt came up short) and when the user cancels
// it on the overlay. Each may be empty. With a target, the actions run only while the target lives.
struct LoadingActions {
    std::function<void()> successAction;
    std::function<void(std::optional<Net::Error> const&)> failureAction;
    std::function<void()> cancelAction;
    std::weak_ptr<void> target;
    bool hasTarget { false };

    bool targetAlive() const { return !hasTarget || !target.expired(); }
};
