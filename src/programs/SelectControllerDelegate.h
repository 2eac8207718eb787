#pragma once

// Told by the section picker after every change a tap makes. Optional: the base does nothing.
class SelectControllerDelegate {
public:
    virtual ~SelectControllerDelegate() = default;
    virtual void didSelectRow() { }
};
