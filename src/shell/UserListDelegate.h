#pragma once

#include <string>

namespace UI {
class ViewController;
}

// Told by the user list, the password prompt and the registration panel when a user has logged in.
class UserListDelegate {
public:
    virtual ~UserListDelegate() = default;
    virtual void didLoginWithProfileController(UI::ViewController* controller, std::string const& userUUID) = 0;
};
