/*
 * Gives typed access to one user's stored profile and settings. Each getter reads an attribute by
 * its name and returns an optional, and each setter wraps the optional in a Foundation::Value and
 * stores it under the same name. The names and types must agree with those that
 * ContentModels::makeOptionsModel declares, so a new setting needs an entry there as well as
 * accessors here. No setter touches another attribute, so settings that belong together have to be
 * kept in step by the caller.
 */
#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The profile and every setting of one user; exactly one per options store.
// Every attribute reads as nothing until it is set; a missing boolean counts as NO, a missing number as 0.
class Options : public Store::ManagedObject {
public:
    // The model adds its entity under this name and ties it to this class with setClass, so that
    // fetched objects come back as Options.
    static constexpr char const* EntityName = "Options";

    // Getters do not put in a default: a caller that wants the missing value to count as false or
    // 0 must apply it, for example with value_or(false).
    std::optional<std::string> name() const { return string("name"); }
    void setName(std::optional<std::string> const& value) { setValue("name", Foundation::Value(value)); }
    std::optional<std::string> email() const { return string("email"); }
    void setEmail(std::optional<std::string> const& value) { setValue("email", Foundation::Value(value)); }
    std::optional<std::string> password() const { return string("password"); }
    void setPassword(std::optional<std::string> const& value) { setValue("password", Foundation::Value(value)); }
    std::optional<std::string> supportEmail() const { return string("supportEmail"); }
    void setSupportEmail(std::optional<std::string> const& value) { setValue("supportEmail", Foundation::Value(value)); }
    std::optional<int64_t> group() const { return integer("group"); }
    void setGroup(std::optional<int64_t> const& value) { setValue("group", Foundation::Value(value)); }
    // Kept as text, so it may hold something that is not a number; convert it with care before
    // doing arithmetic.
    std::optional<std::string> age() const { return string("age"); }
    void setAge(std::optional<std::string> const& value) { setValue("age", Foundation::Value(value)); }
    // Text like the age, and stored without a unit of its own.
    std::optional<std::string> weight() const { return string("weight"); }
    void setWeight(std::optional<std::string> const& value) { setValue("weight", Foundation::Value(value)); }
    // The only attribute of this entity declared as Real, hence the double; the other numeric
    // settings are integers.
    std::optional<double> height() const { return real("height"); }
    void setHeight(std::optional<double> const& value) { setValue("height", Foundation::Value(value)); }
    // Changing this does not convert the stored height or weight; they keep the values they had.
    std::optional<int64_t> measurementSystem() const { return integer("measurementSystem"); }
    void setMeasurementSystem(std::optional<int64_t> const& value) { setValue("measurementSystem", Foundation::Value(value)); }
    // The switch and the voice type are stored apart, so turning the voice off keeps the chosen
    // type for later.
    std::optional<bool> teacherVoice() const { return boolean("teacherVoice"); }
    void setTeacherVoice(std::optional<bool> const& value) { setValue("teacherVoice", Foundation::Value(value)); }
    std::optional<int64_t> teacherVoiceType() const { return integer("teacherVoiceType"); }
    void setTeacherVoiceType(std::optional<int64_t> const& value) { setValue("teacherVoiceType", Foundation::Value(value)); }
    std::optional<bool> sanskritVoice() const { return boolean("sanskritVoice"); }
    void setSanskritVoice(std::optional<bool> const& value) { setValue("sanskritVoice", Foundation::Value(value)); }
    std::optional<bool> tapSounds() const { return boolean("tapSounds"); }
    void setTapSounds(std::optional<bool> const& value) { setValue("tapSounds", Foundation::Value(value)); }
    // A plain integer with no range check here; code that switches on it must cope with nothing
    // and with values it does not know.
    std::optional<int64_t> timerPeriodType() const { return integer("timerPeriodType"); }
    void setTimerPeriodType(std::optional<int64_t> const& value) { setValue("timerPeriodType", Foundation::Value(value)); }
    // The switch, duration and track of the relax pose are three separate attributes. Disabling
    // the pose leaves the other two stored, so enabling it again brings back the earlier choice.
    std::optional<bool> relaxPoseEnabled() const { return boolean("relaxPoseEnabled"); }
    void setRelaxPoseEnabled(std::optional<bool> const& value) { setValue("relaxPoseEnabled", Foundation::Value(value)); }
    std::optional<int64_t> relaxPoseDuration() const { return integer("relaxPoseDuration"); }
    void setRelaxPoseDuration(std::optional<int64_t> const& value) { setValue("relaxPoseDuration", Foundation::Value(value)); }
    // Text, unlike the integer identifier of a Playlist, so the two cannot be compared directly.
    std::optional<std::string> relaxTrackIdentifier() const { return string("relaxTrackIdentifier"); }
    void setRelaxTrackIdentifier(std::optional<std::string> const& value) { setValue("relaxTrackIdentifier", Foundation::Value(value)); }
    std::optional<bool> playVideoAtStart() const { return boolean("playVideoAtStart"); }
    void setPlayVideoAtStart(std::optional<bool> const& value) { setValue("playVideoAtStart", Foundation::Value(value)); }
    std::optional<bool> preloadContent() const { return boolean("preloadContent"); }
    void setPreloadContent(std::optional<bool> const& value) { setValue("preloadContent", Foundation::Value(value)); }
    std::optional<bool> calendarStatistic() const { return boolean("calendarStatistic"); }
    void setCalendarStatistic(std::optional<bool> const& value) { setValue("calendarStatistic", Foundation::Value(value)); }
    // Stays as it was last set; reading it does not change it, so the caller has to store true
    // itself.
    std::optional<bool> calendarAlreadyOpened() const { return boolean("calendarAlreadyOpened"); }
    void setCalendarAlreadyOpened(std::optional<bool> const& value) { setValue("calendarAlreadyOpened", Foundation::Value(value)); }
    // This flag and the four below are independent. Turning it off does not clear the others, so
    // code that treats it as a main switch must test it together with the specific one.
    std::optional<bool> facebookSharing() const { return boolean("facebookSharing"); }
    void setFacebookSharing(std::optional<bool> const& value) { setValue("facebookSharing", Foundation::Value(value)); }
    std::optional<bool> facebookSharingProgramStart() const { return boolean("facebookSharingProgramStart"); }
    void setFacebookSharingProgramStart(std::optional<bool> const& value) { setValue("facebookSharingProgramStart", Foundation::Value(value)); }
    std::optional<bool> facebookSharingProgramFinish() const { return boolean("facebookSharingProgramFinish"); }
    void setFacebookSharingProgramFinish(std::optional<bool> const& value) { setValue("facebookSharingProgramFinish", Foundation::Value(value)); }
    std::optional<bool> facebookSharingProgramCreate() const { return boolean("facebookSharingProgramCreate"); }
    void setFacebookSharingProgramCreate(std::optional<bool> const& value) { setValue("facebookSharingProgramCreate", Foundation::Value(value)); }
    std::optional<bool> facebookSharingAsanaCreate() const { return boolean("facebookSharingAsanaCreate"); }
    void setFacebookSharingAsanaCreate(std::optional<bool> const& value) { setValue("facebookSharingAsanaCreate", Foundation::Value(value)); }
};
