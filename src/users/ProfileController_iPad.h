#pragma once

// A plain object kept for the tablet's profile flow; it has no behaviour of its own.
class ProfileController_iPad {
public:
    ProfileController_iPad() = default;
};
