#pragma once

// The owner of the password popover, asked to close it.
class PasswordControllerDelegate {
public:
    virtual ~PasswordControllerDelegate() = default;
    virtual void cancelPasswordController() = 0;
};
