/*
 * Decides whether an activation begins a new run and keeps the totals in the user defaults. The
 * update method stores the activation's time, stops if the gap is too short, and otherwise
 * compares the stored version with the bundle's to go on with the per-version count or start it
 * over. The getters read the same keys back. Only the version override is held in memory, under a
 * mutex.
 */
#include <helpers/HXRunsCounter.h>

#include <foundation/Paths.h>
#include <foundation/Plist.h>
#include <foundation/UserDefaults.h>

#include <mutex>
#include <vector>

using namespace Foundation;

namespace {

std::mutex s_mutex;
std::optional<std::string> s_bundleVersion;

std::vector<int64_t> versionParts(std::string const& version)
{
    std::vector<int64_t> parts;
    size_t start = 0;
    while (true) {
        // A text without a dot, even an empty one, still gives one part.
        auto dot = version.find('.', start);
        parts.push_back(leadingInteger(std::string_view(version).substr(start, dot == std::string::npos ? std::string::npos : dot - start)));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

}

int HXRunsCounter::compareVersions(std::string const& a, std::string const& b)
{
    auto pa = versionParts(a);
    auto pb = versionParts(b);
    size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        int64_t x = i < pa.size() ? pa[i] : 0;
        int64_t y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::string HXRunsCounter::bundleVersion()
{
    {
        std::lock_guard lock(s_mutex);
        if (s_bundleVersion)
            return *s_bundleVersion;
    }
    // The lock is released by now, so reading the file does not hold up setBundleVersion.
    auto info = Plist::readFile(Paths::join(Paths::bundle(), "Info.plist"));
    if (!info)
        return {};
    return (*info)["CFBundleVersion"].toString();
}

void HXRunsCounter::setBundleVersion(std::optional<std::string> version)
{
    std::lock_guard lock(s_mutex);
    s_bundleVersion = std::move(version);
}

bool HXRunsCounter::updateVersionsAndNumberOfRunsForce(bool force)
{
    auto& defaults = UserDefaults::standard();
    auto lastRun = defaults.date(HXRunsCounterLastRunDateKey);
    auto now = Date::now();
    // Stored even when the activation does not count: unforced activations at 0, 1000 and 2000 s
    // make one run at most, as neither gap exceeds 1800 s.
    defaults.set(HXRunsCounterLastRunDateKey, now);
    defaults.synchronize();

    // A gap of exactly 1800 s, or a negative one after the clock was set back, is no new run.
    if (lastRun && !force && !(now.seconds - lastRun->seconds > kRunGap))
        return false;

    int32_t runsOfVersion = numberOfRunsLastVersion();
    auto stored = defaults.string(HXRunsCounterVersionKey);
    auto current = bundleVersion();
    // An equal or lower version leaves the stored version and its count going.
    if (compareVersions(stored, current) < 0) {
        defaults.set(HXRunsCounterVersionKey, current);
        defaults.set(HXRunsCounterLastUpdateDateKey, now);
        // The + 1 below makes this the new version's first run.
        runsOfVersion = 0;
    }
    defaults.set(HXRunsCounterNumberOfRunsLastVersionKey, int64_t(runsOfVersion) + 1);
    defaults.set(HXRunsCounterNumberOfRunsKey, int64_t(numberOfRuns()) + 1);
    defaults.synchronize();
    return true;
}

std::optional<Date> HXRunsCounter::lastUpdateDate()
{
    return UserDefaults::standard().date(HXRunsCounterLastUpdateDateKey);
}

int32_t HXRunsCounter::numberOfRuns()
{
    return int32_t(UserDefaults::standard().integer(HXRunsCounterNumberOfRunsKey));
}

int32_t HXRunsCounter::numberOfRunsLastVersion()
{
    return int32_t(UserDefaults::standard().integer(HXRunsCounterNumberOfRunsLastVersionKey));
}
