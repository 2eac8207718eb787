#pragma once

#include <EditItem.h>
#include <helpers/TypedNumber.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Asana;
class Pose;

// The rules of a program step while it is composed: what a step holds when it is made from an
// asana or loaded from a stored pose, what its row shows, what a typed value does to it and what
// the steps add up to. A breath-counted step (breath count 1 or more) is measured in breaths of
// its asana's breathing video; the video's length L is whole seconds, rounded up, 0 while unknown.
class EditStepRules {
public:
    // Typed values are whole numbers, at most these.
    static constexpr int64_t MaxSeconds = 3600;
    static constexpr int64_t MaxBreaths = 999;
    // The length a step gets where nothing better is known.
    static constexpr int64_t FallbackSeconds = 40;

    static bool isBreathCounted(EditItem const& item);

    // L for the asana: its breathing video's length, rounded up to a whole second; 0 when it has no
    // breathing video or the file cannot be read. Each file is read once and remembered for as
    // long as it stays the same file.
    static int64_t breathingVideoSeconds(Asana const& asana);
    static int64_t breathingVideoSeconds(std::shared_ptr<Asana> const& asana) { return asana ? breathingVideoSeconds(*asana) : 0; }
    static void forgetVideoLengths();

    // A new step for the asana: its stored breath count, and for a breath-counted asana whose video
    // length is known count x L seconds, otherwise its default duration.
    static EditItem itemForAsana(std::shared_ptr<Asana> const& asana);
    // A stored pose as a step: a timed pose keeps its seconds; a breath-counted one takes
    // count x L when L is known and otherwise keeps its stored seconds.
    static EditItem itemForPose(Pose const& pose, std::shared_ptr<Asana> const& asana);

    // What the step's value field takes, under the caption its row shows: whole seconds from 1 to
    // MaxSeconds, or for a breath-counted step whole breaths from 1 to MaxBreaths.
    static TypedNumber::Rule valueRule(EditItem const& item, std::string caption);

    // What the row shows: the seconds of a timed step; for a breath-counted step the seconds in
    // breaths when L is known, else the breath count.
    static int64_t shownValue(EditItem const& item, int64_t videoSeconds);
    // The strings-table key of the unit after the value.
    static std::string unitKey(EditItem const& item, int64_t shown);
    // A typed value v committed to the step. Below 1 it is refused (false) and the step keeps what
    // it has. A timed step takes v seconds (at most MaxSeconds); a breath-counted step takes v
    // breaths (at most MaxBreaths) and v x L seconds when L is known, otherwise keeps its seconds.
    // The field's rule refuses a typed value outside these bounds before it comes here.
    static bool commitTypedValue(EditItem& item, int64_t typed, int64_t videoSeconds);

    // The sum of the steps' seconds, and that in whole minutes (the remainder dropped).
    static int64_t totalSeconds(std::vector<EditItem> const& items);
    static int64_t totalMinutes(std::vector<EditItem> const& items) { return totalSeconds(items) / 60; }

    // A program name counts as missing when it is nothing or shows nothing (NameLimits::isBlankName).
    static bool isBlankName(std::optional<std::string> const& name);
};
