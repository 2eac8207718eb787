/*
 * Works out what a program step holds and shows, as seconds or as breaths of a breathing video.
 * Both item builders and the typed-value path pick the measure with isBreathCounted and then, for
 * breaths, store count times video length as the duration. That length comes from
 * breathingVideoSeconds, which keeps its results in one process-wide table keyed by path and
 * checked against the file's stamp. shownValue reverses the multiplication, so callers must give
 * it and commitTypedValue the same length.
 */
#include "EditStepRules.h"

#include <Asana.h>
#include <Pose.h>
#include <ZelvoMediaPlayer.h>
#include <foundation/Strings.h>
#include <helpers/NameLimits.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>

namespace {

// What identifies one version of a file: its size and time of change; a missing file has none.
struct FileStamp {
    int64_t size { -1 };
    int64_t changed { -1 };
    bool operator==(FileStamp const&) const = default;
};

// The error_code overloads keep a missing or unreadable file from throwing. Such a file gets the
// default stamp of -1 and -1, which stops matching once a readable file appears at the path.
FileStamp stampOf(std::string const& path)
{
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status))
        return {};
    auto size = std::filesystem::file_size(path, error);
    if (error)
        return {};
    auto changed = std::filesystem::last_write_time(path, error);
    if (error)
        return {};
    return { int64_t(size), int64_t(changed.time_since_epoch().count()) };
}

struct KnownLength {
    FileStamp stamp;
    int64_t seconds { 0 };
};

std::map<std::string, KnownLength>& knownLengths()
{
    static std::map<std::string, KnownLength> lengths;
    return lengths;
}

// An empty, zero or negative value becomes 0, so the result can serve directly as a test for
// usable seconds.
int64_t positive(std::optional<int64_t> value) { return value.value_or(0) > 0 ? *value : 0; }

}

bool EditStepRules::isBreathCounted(EditItem const& item)
{
    return item.breathCount().value_or(0) >= 1;
}

int64_t EditStepRules::breathingVideoSeconds(Asana const& asana)
{
    auto path = asana.breathingVideoPath();
    if (!path || path->empty())
        return 0;
    // The step list asks on every row it shows; opening a video is far dearer than a stat.
    FileStamp stamp = stampOf(*path);
    auto& lengths = knownLengths();
    // A matching path is not enough: a file replaced under the same name has another size or time
    // and is measured again.
    if (auto it = lengths.find(*path); it != lengths.end() && it->second.stamp == stamp)
        return it->second.seconds;
    double length = ZelvoMediaPlayer::durationOfTrackWithFilePath(*path);
    // A length of 3.2 seconds becomes 4. The cap comes before the cast because converting a double
    // beyond the integer's range is undefined, and a zero result is remembered too, so an
    // unreadable video is not reopened for every row.
    int64_t seconds = std::isfinite(length) && length > 0 ? int64_t(std::min(std::ceil(length), 1e9)) : 0;
    lengths[*path] = { stamp, seconds };
    return seconds;
}

void EditStepRules::forgetVideoLengths()
{
    knownLengths().clear();
}

EditItem EditStepRules::itemForAsana(std::shared_ptr<Asana> const& asana)
{
    EditItem item;
    item.setAsana(asana);
    if (!asana)
        return item;
    item.setBreathCount(asana->breathCount());
    item.setDuration(asana->defaultDuration());
    if (isBreathCounted(item)) {
        // Only the multiplication is capped, not the stored count: 1200 breaths of 4 seconds give
        // 999 x 4 = 3996 seconds.
        if (int64_t length = breathingVideoSeconds(*asana); length >= 1)
            item.setDuration(std::min(*item.breathCount(), MaxBreaths) * length);
    }
    return item;
}

EditItem EditStepRules::itemForPose(Pose const& pose, std::shared_ptr<Asana> const& asana)
{
    EditItem item;
    item.setAsana(asana);
    item.setBreathCount(pose.breathCount());
    item.setDuration(pose.duration());
    if (isBreathCounted(item) && asana) {
        // The video's length wins over the stored seconds; the asana's default duration is used
        // only when the length is unknown and the pose holds no positive seconds.
        if (int64_t length = breathingVideoSeconds(*asana); length >= 1)
            item.setDuration(std::min(*item.breathCount(), MaxBreaths) * length);
        else if (!positive(pose.duration()))
            item.setDuration(asana->defaultDuration());
    }
    return item;
}

TypedNumber::Rule EditStepRules::valueRule(EditItem const& item, std::string caption)
{
    // A count of breaths reads plainly ("from 1 to 999"); "Time"/"Times" suit only the row's label.
    if (isBreathCounted(item))
        return { std::move(caption), TypedNumber::Form::Whole, 1, double(MaxBreaths), std::string(), 5 };
    return { std::move(caption), TypedNumber::Form::Whole, 1, double(MaxSeconds), Foundation::Strings::localized("SecondsMiddleCutted", "Localizable"),
        30 };
}

int64_t EditStepRules::shownValue(EditItem const& item, int64_t videoSeconds)
{
    if (!isBreathCounted(item))
        return item.duration().value_or(0);
    // With a 4-second video, 20 stored seconds show as 5 breaths. The test for at least 1 also
    // keeps the division from dividing by zero.
    if (videoSeconds >= 1)
        return item.duration().value_or(0) / videoSeconds;
    return *item.breathCount();
}

std::string EditStepRules::unitKey(EditItem const& item, int64_t shown)
{
    if (!isBreathCounted(item))
        return "SecondsMiddleCutted";
    return shown < 2 ? "Time" : "Times";
}

bool EditStepRules::commitTypedValue(EditItem& item, int64_t typed, int64_t videoSeconds)
{
    if (typed < 1)
        return false;
    if (!isBreathCounted(item)) {
        item.setDuration(std::min(typed, MaxSeconds));
        return true;
    }
    int64_t breaths = std::min(typed, MaxBreaths);
    item.setBreathCount(breaths);
    // Typing 6 with a 4-second video stores 24 seconds. Without a length the seconds stay as they
    // are if positive, so the step does not end up with no duration.
    if (videoSeconds >= 1)
        item.setDuration(breaths * videoSeconds);
    else if (!positive(item.duration()))
        item.setDuration(item.asana() ? item.asana()->defaultDuration() : FallbackSeconds);
    return true;
}

int64_t EditStepRules::totalSeconds(std::vector<EditItem> const& items)
{
    // Stored seconds come from files too, so the sum stops short of overflowing.
    int64_t total = 0;
    for (auto const& item : items) {
        // Negative seconds count as 0, which also keeps the subtraction in the next check within
        // range.
        int64_t seconds = std::max<int64_t>(0, item.duration().value_or(0));
        total = seconds > INT64_MAX - total ? INT64_MAX : total + seconds;
    }
    return total;
}

bool EditStepRules::isBlankName(std::optional<std::string> const& name)
{
    return NameLimits::isBlankName(name);
}
