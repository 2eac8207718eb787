/*
 * Gives a stored program typed accessors over the string keys of a managed object. The class has
 * no data members of its own: attribute getters and setters go through the base class, and both
 * sides of a pair must name the same key. Relations to poses, levels, styles, targets, logs and a
 * playlist are implemented in the .cpp file. The display helpers at the end derive their results
 * from these attributes, while reloadDurations is the one helper that writes an attribute.
 */
#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Forward declarations are enough while the header only names these types inside shared pointers
// and vectors; code that uses their members must include their own headers.
class Playlist;
class Pose;
class ProgramLevel;
class ProgramLog;
class ProgramStyle;
class ProgramTarget;

// A ready-made program, an added copy of one, or the user's own program.
// Every attribute reads as nothing until it is set; a missing boolean counts as NO, a missing number as 0.
class Program : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "Program";

    // Selects the catalogue entry used by localizedName and localizedInfo. Without it the name is
    // looked up under 0 and the info is nothing.
    std::optional<int64_t> identifier() const { return integer("identifier"); }
    void setIdentifier(std::optional<int64_t> const& value) { setValue("identifier", Foundation::Value(value)); }
    std::optional<std::string> uuid() const { return string("uuid"); }
    void setUuid(std::optional<std::string> const& value) { setValue("uuid", Foundation::Value(value)); }
    // The raw stored name. localizedName shows it only when neither isReadonly nor isQuickReceipt
    // is true.
    std::optional<std::string> name() const { return string("name"); }
    void setName(std::optional<std::string> const& value) { setValue("name", Foundation::Value(value)); }
    // Stored text of its own; localizedInfo reads the catalogue and does not fall back to this
    // value.
    std::optional<std::string> information() const { return string("information"); }
    void setInformation(std::optional<std::string> const& value) { setValue("information", Foundation::Value(value)); }
    std::optional<std::string> shortInformation() const { return string("shortInformation"); }
    void setShortInformation(std::optional<std::string> const& value) { setValue("shortInformation", Foundation::Value(value)); }
    std::optional<std::string> image() const { return string("image"); }
    void setImage(std::optional<std::string> const& value) { setValue("image", Foundation::Value(value)); }
    std::optional<std::string> color() const { return string("color"); }
    void setColor(std::optional<std::string> const& value) { setValue("color", Foundation::Value(value)); }
    // Counted in seconds: durationString divides it by 60. It is a stored value, not a live sum,
    // so it can differ from the poses until reloadDurations is called.
    std::optional<int64_t> duration() const { return integer("duration"); }
    void setDuration(std::optional<int64_t> const& value) { setValue("duration", Foundation::Value(value)); }
    std::optional<std::string> levelTitle() const { return string("levelTitle"); }
    void setLevelTitle(std::optional<std::string> const& value) { setValue("levelTitle", Foundation::Value(value)); }
    // The age and weight bounds are passed on as given, so a caller that needs a minimum below its
    // maximum has to check that itself.
    std::optional<int64_t> ageMin() const { return integer("ageMin"); }
    void setAgeMin(std::optional<int64_t> const& value) { setValue("ageMin", Foundation::Value(value)); }
    std::optional<int64_t> ageMax() const { return integer("ageMax"); }
    void setAgeMax(std::optional<int64_t> const& value) { setValue("ageMax", Foundation::Value(value)); }
    std::optional<int64_t> weightMin() const { return integer("weightMin"); }
    void setWeightMin(std::optional<int64_t> const& value) { setValue("weightMin", Foundation::Value(value)); }
    std::optional<int64_t> weightMax() const { return integer("weightMax"); }
    void setWeightMax(std::optional<int64_t> const& value) { setValue("weightMax", Foundation::Value(value)); }
    // A value of true here or in isQuickReceipt makes localizedName use the catalogue, so setting
    // either one can change the displayed name without touching name.
    std::optional<bool> isReadonly() const { return boolean("isReadonly"); }
    void setIsReadonly(std::optional<bool> const& value) { setValue("isReadonly", Foundation::Value(value)); }
    std::optional<bool> isQuickReceipt() const { return boolean("isQuickReceipt"); }
    void setIsQuickReceipt(std::optional<bool> const& value) { setValue("isQuickReceipt", Foundation::Value(value)); }
    // The lap values are passed on unchecked; no method of this class compares them with each
    // other or with the number of poses.
    std::optional<int64_t> lapStartIndex() const { return integer("lapStartIndex"); }
    void setLapStartIndex(std::optional<int64_t> const& value) { setValue("lapStartIndex", Foundation::Value(value)); }
    std::optional<int64_t> lapEndIndex() const { return integer("lapEndIndex"); }
    void setLapEndIndex(std::optional<int64_t> const& value) { setValue("lapEndIndex", Foundation::Value(value)); }
    std::optional<int64_t> lapCount() const { return integer("lapCount"); }
    void setLapCount(std::optional<int64_t> const& value) { setValue("lapCount", Foundation::Value(value)); }
    std::optional<bool> facebookRewarded() const { return boolean("facebookRewarded"); }
    void setFacebookRewarded(std::optional<bool> const& value) { setValue("facebookRewarded", Foundation::Value(value)); }
    // The vector is returned by value: adding to it or erasing from it does not change the
    // relation, but the poses in it are shared objects. The same holds for the other relation
    // getters.
    std::vector<std::shared_ptr<Pose>> poses() const;
    // Leaves duration alone; call reloadDurations after a group of changes to bring the total up
    // to date.
    void addPosesObject(std::shared_ptr<Pose> const& object);
    void removePosesObject(std::shared_ptr<Pose> const& object);
    std::vector<std::shared_ptr<ProgramLevel>> levels() const;
    void addLevelsObject(std::shared_ptr<ProgramLevel> const& object);
    void removeLevelsObject(std::shared_ptr<ProgramLevel> const& object);
    std::vector<std::shared_ptr<ProgramStyle>> styles() const;
    void addStylesObject(std::shared_ptr<ProgramStyle> const& object);
    void removeStylesObject(std::shared_ptr<ProgramStyle> const& object);
    std::vector<std::shared_ptr<ProgramTarget>> targets() const;
    void addTargetsObject(std::shared_ptr<ProgramTarget> const& object);
    void removeTargetsObject(std::shared_ptr<ProgramTarget> const& object);
    std::vector<std::shared_ptr<ProgramLog>> logs() const;
    void addLogsObject(std::shared_ptr<ProgramLog> const& object);
    void removeLogsObject(std::shared_ptr<ProgramLog> const& object);
    // A link to one object, so it has a setter in place of an add and remove pair.
    std::shared_ptr<Playlist> playlist() const;
    void setPlaylist(std::shared_ptr<Playlist> const& object);

    // Ready-made programs and their copies take their texts from "Localizable_Programs", where the
    // program's number holds "name|description".
    std::string localizedName() const;
    // Nothing without an identifier, and also nothing when the text found holds no bar.
    std::optional<std::string> localizedInfo() const;
    // Sets duration (without saving) to the sum of the poses' lengths: a pose's own positive
    // duration, else its asana's default duration, else 0.
    void reloadDurations();
    // "<minutes> <unit>", the minutes rounded up; nothing for no length.
    std::optional<std::string> durationString() const;
};
