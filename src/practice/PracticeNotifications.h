#pragma once

// The application shell posts these; the practice keeps its own spelling in this one place so it can
// take the shell's constants once they exist.
inline constexpr char const* PracticeApplicationSaveStateNotification = "ApplicationSaveStateNotification";
inline constexpr char const* PracticeApplicationBecomeActiveNotification = "ApplicationBecomeActiveNotification";
