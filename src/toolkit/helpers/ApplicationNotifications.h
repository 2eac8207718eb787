#pragma once

// Posted by the application delegate, with no object, each time the application becomes active.
// The shell posts it; screens of the subsystems below the shell observe it by this name.
inline constexpr char const* ApplicationBecomeActiveNotification = "ApplicationBecomeActiveNotification";
