#pragma once

// Posted by the application delegate, with no object: when the application goes to the background
// (screens save their state) and each time it becomes active. The shell posts them; screens of the
// parts below the shell observe them by these names.
inline constexpr char const* ApplicationSaveStateNotification = "ApplicationSaveStateNotification";
inline constexpr char const* ApplicationBecomeActiveNotification = "ApplicationBecomeActiveNotification";
