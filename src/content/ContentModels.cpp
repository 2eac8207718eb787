/*
 * Describes the application's object models in code and registers a factory for each. A make
 * function starts with an empty model, adds entities with their attributes and relationships, ties
 * each entity to its C++ class, and passes the whole through finished(). The attribute and
 * relationship names are the same strings the entity classes use in their accessors, so a rename
 * must be made on both sides. Each relationship is declared from both ends, each end naming the
 * other as its inverse.
 */
#include "ContentModels.h"

#include "Asana.h"
#include "AsanaLevel.h"
#include "AsanaPositionType.h"
#include "Options.h"
#include "Playlist.h"
#include "Pose.h"
#include "Program.h"
#include "ProgramLevel.h"
#include "ProgramLog.h"
#include "ProgramStyle.h"
#include "ProgramTarget.h"
#include "Quote.h"
#include "Track.h"

#include <store/ModelRegistry.h>

#include <mutex>

using Store::AttributeType;
using Store::DeleteRule;

namespace {

// Adds several attributes of one type to an entity; an entity with mixed types needs one call per
// type.
void addAttributes(Store::EntityDescription& entity, AttributeType type, std::initializer_list<char const*> names)
{
    for (auto const* name : names)
        entity.addAttribute(name, type);
}

// Completes a model and passes on its ownership. It must run after the last entity is added,
// because relationships name entities that are only added further down. When finish() fails, the
// model is destroyed and the caller gets null.
std::unique_ptr<Store::Model> finished(std::unique_ptr<Store::Model> model)
{
    if (!model->finish())
        return nullptr;
    return model;
}

}

std::unique_ptr<Store::Model> ContentModels::makeAsanasModel()
{
    auto model = std::make_unique<Store::Model>();

    // The reference is used only until the next addEntity call, and the later blocks keep to the
    // same pattern.
    auto& asana = model->addEntity(Asana::EntityName);
    addAttributes(asana, AttributeType::String,
        { "identifier", "name", "sanskritName", "information", "photo", "fullscreenPhoto", "thumb", "muscle", "video",
            "breathingVideo", "voice" });
    addAttributes(asana, AttributeType::Integer, { "duration", "breathCount" });
    addAttributes(asana, AttributeType::Boolean, { "isBreathing", "isOwn" });
    // Levels and position types are shared lists: removing an asana only takes it off them.
    asana.addRelationship("levels", AsanaLevel::EntityName, "asanas", true, DeleteRule::Nullify);
    // The arguments are the relationship's name here, the entity it leads to, its name at the
    // other end, whether it holds many objects, and what deletion does to the other end.
    asana.addRelationship("positionTypes", AsanaPositionType::EntityName, "asanas", true, DeleteRule::Nullify);
    asana.setClass<Asana>();

    auto& level = model->addEntity(AsanaLevel::EntityName);
    level.addAttribute("identifier", AttributeType::Integer);
    level.addAttribute("title", AttributeType::String);
    // This is the other end of the asana's "levels". Deleting a level likewise only takes it off
    // its asanas.
    level.addRelationship("asanas", Asana::EntityName, "levels", true, DeleteRule::Nullify);
    level.setClass<AsanaLevel>();

    auto& positionType = model->addEntity(AsanaPositionType::EntityName);
    positionType.addAttribute("identifier", AttributeType::Integer);
    positionType.addAttribute("title", AttributeType::String);
    positionType.addRelationship("asanas", Asana::EntityName, "positionTypes", true, DeleteRule::Nullify);
    positionType.setClass<AsanaPositionType>();

    return finished(std::move(model));
}

std::unique_ptr<Store::Model> ContentModels::makeProgramsModel()
{
    auto model = std::make_unique<Store::Model>();

    auto& program = model->addEntity(Program::EntityName);
    addAttributes(program, AttributeType::String,
        { "uuid", "name", "information", "shortInformation", "image", "color", "levelTitle" });
    addAttributes(program, AttributeType::Integer,
        { "identifier", "duration", "ageMin", "ageMax", "weightMin", "weightMax", "lapStartIndex", "lapEndIndex", "lapCount" });
    addAttributes(program, AttributeType::Boolean, { "isReadonly", "isQuickReceipt", "facebookRewarded" });
    // A program's steps live and die with it; its practice logs outlive it (the calendar keeps them),
    // and levels, styles, targets and playlists are shared with other programs.
    program.addRelationship("poses", Pose::EntityName, "program", true, DeleteRule::Cascade);
    // Both ends of this link are called "levels": on a program it holds levels, on a level it
    // holds programs. The "targets" link works the same way, while styles use "programs" for their
    // end.
    program.addRelationship("levels", ProgramLevel::EntityName, "levels", true, DeleteRule::Nullify);
    program.addRelationship("styles", ProgramStyle::EntityName, "programs", true, DeleteRule::Nullify);
    program.addRelationship("targets", ProgramTarget::EntityName, "targets", true, DeleteRule::Nullify);
    program.addRelationship("logs", ProgramLog::EntityName, "program", true, DeleteRule::Nullify);
    // A program has at most one playlist, hence false here, while the playlist's end is true
    // because several programs can share it.
    program.addRelationship("playlist", Playlist::EntityName, "program", false, DeleteRule::Nullify);
    program.setClass<Program>();

    auto& pose = model->addEntity(Pose::EntityName);
    addAttributes(pose, AttributeType::String, { "asanaIdentifier", "voice" });
    addAttributes(pose, AttributeType::Integer, { "position", "duration", "breathCount" });
    // Despite the singular name this end holds many, which is why Pose::program() returns a
    // vector. Deleting a step leaves its programs in place.
    pose.addRelationship("program", Program::EntityName, "poses", true, DeleteRule::Nullify);
    pose.setClass<Pose>();

    auto& level = model->addEntity(ProgramLevel::EntityName);
    level.addAttribute("identifier", AttributeType::Integer);
    level.addAttribute("title", AttributeType::String);
    // Holds programs, not levels; the name has to equal the inverse given in the program's own
    // "levels" relationship.
    level.addRelationship("levels", Program::EntityName, "levels", true, DeleteRule::Nullify);
    level.setClass<ProgramLevel>();

    auto& style = model->addEntity(ProgramStyle::EntityName);
    style.addAttribute("identifier", AttributeType::Integer);
    style.addAttribute("title", AttributeType::String);
    style.addRelationship("programs", Program::EntityName, "styles", true, DeleteRule::Nullify);
    style.setClass<ProgramStyle>();

    auto& target = model->addEntity(ProgramTarget::EntityName);
    target.addAttribute("identifier", AttributeType::Integer);
    target.addAttribute("title", AttributeType::String);
    target.addRelationship("targets", Program::EntityName, "targets", true, DeleteRule::Nullify);
    target.setClass<ProgramTarget>();

    auto& log = model->addEntity(ProgramLog::EntityName);
    // A log carries its own name, level title and duration, so these remain readable after its
    // program is deleted and the link is cleared.
    addAttributes(log, AttributeType::String, { "name", "levelTitle" });
    log.addAttribute("duration", AttributeType::Integer);
    log.addAttribute("date", AttributeType::Date);
    log.addAttribute("isFinished", AttributeType::Boolean);
    // A log belongs to one program at most, and the link is empty once that program is gone.
    log.addRelationship("program", Program::EntityName, "logs", false, DeleteRule::Nullify);
    log.setClass<ProgramLog>();

    auto& playlist = model->addEntity(Playlist::EntityName);
    playlist.addAttribute("identifier", AttributeType::Integer);
    playlist.addAttribute("title", AttributeType::String);
    playlist.addAttribute("isInternal", AttributeType::Boolean);
    // Tracks are deleted with their playlist. The playlist itself is only unlinked when a program
    // goes, so deleting a program does not reach the tracks.
    playlist.addRelationship("tracks", Track::EntityName, "playlist", true, DeleteRule::Cascade);
    playlist.addRelationship("program", Program::EntityName, "playlist", true, DeleteRule::Nullify);
    playlist.setClass<Playlist>();

    auto& track = model->addEntity(Track::EntityName);
    addAttributes(track, AttributeType::String, { "title", "fileName" });
    addAttributes(track, AttributeType::Integer, { "position", "persistentID" });
    // Holds a single playlist, unlike the playlist's "program" end, so a track is not shared
    // between playlists.
    track.addRelationship("playlist", Playlist::EntityName, "tracks", false, DeleteRule::Nullify);
    track.setClass<Track>();

    return finished(std::move(model));
}

std::unique_ptr<Store::Model> ContentModels::makeOptionsModel()
{
    auto model = std::make_unique<Store::Model>();

    auto& options = model->addEntity(Options::EntityName);
    // Age and weight are text here, whereas a program's age and weight limits are integers;
    // comparing them needs a conversion.
    addAttributes(options, AttributeType::String,
        { "name", "email", "password", "supportEmail", "age", "weight", "relaxTrackIdentifier" });
    addAttributes(options, AttributeType::Integer,
        { "group", "measurementSystem", "teacherVoiceType", "timerPeriodType", "relaxPoseDuration" });
    options.addAttribute("height", AttributeType::Real);
    addAttributes(options, AttributeType::Boolean,
        { "teacherVoice", "sanskritVoice", "tapSounds", "relaxPoseEnabled", "playVideoAtStart", "preloadContent",
            "calendarStatistic", "calendarAlreadyOpened", "facebookSharing", "facebookSharingProgramStart",
            "facebookSharingProgramFinish", "facebookSharingProgramCreate", "facebookSharingAsanaCreate" });
    options.setClass<Options>();

    // Quotes share the options store but have no relationship to the Options object, so deleting
    // one does not affect the other.
    auto& quote = model->addEntity(Quote::EntityName);
    addAttributes(quote, AttributeType::String, { "text", "author" });
    quote.addAttribute("position", AttributeType::Integer);
    quote.setClass<Quote>();

    return finished(std::move(model));
}

void ContentModels::registerModels()
{
    // Once per process: registering again would build a second model, and objects of one store
    // must all come from the same model.
    static std::once_flag once;
    // If a registration throws, call_once leaves the flag unset and the next call runs the whole
    // block again.
    std::call_once(once, [] {
        // The registry receives a factory rather than a finished model, so a failure in finish()
        // shows up as a null result from the factory.
        Store::ModelRegistry::registerModel(AsanasModelName, [] { return makeAsanasModel(); });
        Store::ModelRegistry::registerModel(ProgramsModelName, [] { return makeProgramsModel(); });
        Store::ModelRegistry::registerModel(OptionsModelName, [] { return makeOptionsModel(); });
    });
}
