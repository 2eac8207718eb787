#pragma once

#include <foundation/Value.h>

#include <cstdint>
#include <optional>
#include <string>

// User-defaults keys of the run counter; each key's text is the constant's name.
inline constexpr char HXRunsCounterVersionKey[] = "HXRunsCounterVersionKey";
inline constexpr char HXRunsCounterNumberOfRunsLastVersionKey[] = "HXRunsCounterNumberOfRunsLastVersionKey";
inline constexpr char HXRunsCounterNumberOfRunsKey[] = "HXRunsCounterNumberOfRunsKey";
inline constexpr char HXRunsCounterLastRunDateKey[] = "HXRunsCounterLastRunDateKey";
inline constexpr char HXRunsCounterLastUpdateDateKey[] = "HXRunsCounterLastUpdateDateKey";

// Counts the application's runs across launches and versions. The application delegate asks on
// every activation; an activation begins a new run only when more than 1800 s have passed since the
// previous activation (or when forced). The state lives in the standard user defaults; the time
// comes from Foundation::Date::now(), so tests set it through the date source.
class HXRunsCounter {
public:
    static constexpr double kRunGap = 1800.0;

    // Records this activation; true when it counted as a run.
    static bool updateVersionsAndNumberOfRunsForce(bool force);
    static std::optional<Foundation::Date> lastUpdateDate();
    static int32_t numberOfRuns();
    static int32_t numberOfRunsLastVersion();

    // The text of "CFBundleVersion" in the bundle's Info.plist, unless a test set one.
    static std::string bundleVersion();
    static void setBundleVersion(std::optional<std::string> version);

    // Compares dotted versions number by number ("1.10" is newer than "1.9", "2.0.1" than "2.0");
    // a missing part counts as 0 and each part is read by its leading whole number.
    static int compareVersions(std::string const& a, std::string const& b);
};
