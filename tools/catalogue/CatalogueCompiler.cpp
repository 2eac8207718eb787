/*
 * Turns a loaded catalogue into SQLite stores through HXDataBaseManager, one set for the bundle
 * and one for the demo user. Each store goes through writeStore, which takes a filling callback,
 * saves the objects to a temporary file and then puts that file in place of the old one. For the
 * bundle, compile runs validate first, and the filling functions rely on this: they look up
 * levels, types and playlists with at(), which throws on an unknown identifier. Content models
 * have to be registered before a store is opened, so both entry points do that before calling
 * writeStore. Failures travel back as false, with a message in the optional error string.
 */
#include "CatalogueCompiler.h"

#include "Figure.h"

#include <Asana.h>
#include <AsanaLevel.h>
#include <AsanaPositionType.h>
#include <ContentModels.h>
#include <Options.h>
#include <ProgramLog.h>
#include <Quote.h>
#include <Playlist.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramLevel.h>
#include <ProgramStyle.h>
#include <ProgramTarget.h>
#include <Track.h>
#include <data/HXDataBaseManager.h>
#include <foundation/FileSystem.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>

namespace Src = CatalogueSource;
using Src::Catalogue;
using Src::fill;
using Src::poseVoiceName;
using Src::text;
using Src::Texts;
using Src::Titled;
using Foundation::FileSystem;

namespace CatalogueCompiler {

namespace {

// Always returns false, so a caller can record the message and leave in one statement. A null
// `error` just drops the message.
bool fail(std::string* error, std::string const& message)
{
    if (error)
        *error = message;
    return false;
}

// True when the values are exactly first to last, each once, in whatever order. Sorting a copy
// makes gaps and duplicates visible as neighbours that do not differ by 1: {3, 1, 2} passes for 1
// to 3, while {1, 2, 2, 3} and {1, 3} fail. An empty list fails too.
bool isRun(std::vector<int> const& values, int first, int last)
{
    std::vector<int> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty() || sorted.front() != first || sorted.back() != last)
        return false;
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i] != sorted[i - 1] + 1)
            return false;
    }
    return true;
}

// An empty `values` is refused, because all_of alone would accept it; this is how validate demands
// at least one level, type, style or target per entry.
bool within(std::vector<int> const& values, std::vector<int> const& allowed)
{
    return !values.empty() && std::all_of(values.begin(), values.end(), [&](int value) {
        return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
    });
}

// Reduces a titled list to its numbers, so that isRun and within can check it like the plain
// integer lists of the asanas.
std::vector<int> identifiers(std::vector<Titled> const& list)
{
    std::vector<int> result;
    for (auto const& entry : list)
        result.push_back(entry.identifier);
    return result;
}

// SQLite keeps its log, shared memory and rollback journal beside the database under these
// suffixes. They are removed together with the main file, as a leftover companion could be taken
// for part of a new database of the same name. The empty suffix stands for the store itself.
void removeStoreFiles(std::string const& path)
{
    for (char const* suffix : { "", "-wal", "-shm", "-journal" })
        FileSystem::remove(path + suffix);
}

// Builds a store at a temporary path with `fill`, then moves it over `path`.
template<typename Fill>
bool writeStore(std::string const& path, char const* model, Fill fill, std::string* error)
{
    // The temporary file sits next to the target, so the final move stays within one folder.
    // Leftovers of an interrupted run are cleared first, otherwise new objects would be added to a
    // half-built store.
    std::string temporary = path + ".building";
    removeStoreFiles(temporary);
    bool written = false;
    {
        // The inner block ends the manager's life before the file is opened again below; the
        // journal mode can only be changed when no other connection holds the database.
        HXDataBaseManager manager(temporary, model);
        if (!manager.managedObjectContext())
            return fail(error, "cannot create " + temporary);
        // saveAll runs only after a successful fill, so an incomplete set of objects is not saved.
        // Inside this function `fill` is the callback, hiding Src::fill of the same name.
        written = fill(manager) && manager.saveAll();
    }
    // The application opens the catalogues read-only, possibly from a folder it cannot write to,
    // where a store in write-ahead-log mode cannot be opened: turn the finished file back into a
    // plain one that needs no companion files.
    if (written) {
        sqlite3* db = nullptr;
        written = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
            && sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
        // Closed on failure as well, since sqlite3_open_v2 usually hands out a handle even when
        // opening fails; closing a null handle does nothing.
        sqlite3_close(db);
    }
    FileSystem::remove(temporary + "-wal");
    FileSystem::remove(temporary + "-shm");
    if (!written) {
        removeStoreFiles(temporary);
        return fail(error, std::string("cannot write the ") + model + " catalogue");
    }
    // The former store goes with its companion files, so that no old log is left to be paired with
    // the new database. This happens only once the new file is complete.
    removeStoreFiles(path);
    if (!FileSystem::move(temporary, path)) {
        removeStoreFiles(temporary);
        return fail(error, "cannot move the catalogue store to " + path);
    }
    return true;
}

// Creates an object by the entity name of T and casts it to that class. The result is null when
// the manager returns nothing or an object of another class, which is why the callers that build
// the catalogue stores test it before use.
template<typename T>
std::shared_ptr<T> insert(HXDataBaseManager& manager)
{
    return std::dynamic_pointer_cast<T>(manager.insertObjectWithName(T::EntityName));
}

// Cuts after the first full stop that is followed by a space and keeps the stop: "Opens the hips.
// Calms the mind." gives "Opens the hips." Text without such a break is returned whole, so a
// single sentence keeps its own ending.
std::string firstSentence(std::string const& text)
{
    auto end = text.find(". ");
    return end == std::string::npos ? text : text.substr(0, end + 1);
}

// Inserts levels and position types first and keeps them in maps by identifier, because the asanas
// are then linked to these shared objects. Returns false as soon as an insertion fails, and
// writeStore then discards the file.
bool fillAsanas(Catalogue const& catalogue, HXDataBaseManager& manager)
{
    std::map<int, std::shared_ptr<AsanaLevel>> levels;
    for (int identifier : catalogue.levels) {
        auto level = insert<AsanaLevel>(manager);
        if (!level)
            return false;
        level->setIdentifier(identifier);
        // A level without an entry in the title map gets an empty title instead of an exception
        // from at().
        level->setTitle(text(catalogue.levelTitles.count(identifier) ? catalogue.levelTitles.at(identifier) : Texts {}, "en"));
        levels[identifier] = level;
    }
    std::map<int, std::shared_ptr<AsanaPositionType>> types;
    for (int identifier : catalogue.positionTypes) {
        auto type = insert<AsanaPositionType>(manager);
        if (!type)
            return false;
        type->setIdentifier(identifier);
        type->setTitle(text(catalogue.positionTypeTitles.count(identifier) ? catalogue.positionTypeTitles.at(identifier) : Texts {}, "en"));
        types[identifier] = type;
    }
    auto const& media = catalogue.media;
    for (auto const& source : catalogue.asanas) {
        auto asana = insert<Asana>(manager);
        if (!asana)
            return false;
        auto const& id = source.identifier;
        asana->setIdentifier(id);
        asana->setSanskritName(source.sanskritName);
        // The media names come from shared patterns with the identifier filled in, so the asanas
        // carry no file names of their own in the source.
        asana->setPhoto(fill(media.photo, id));
        asana->setFullscreenPhoto(fill(media.fullscreenPhoto, id));
        asana->setThumb(fill(media.thumb, id));
        asana->setVoice(fill(media.voice, id));
        // A breathing exercise gets only the breathing video, the others a muscle picture and the
        // ordinary video; the attributes of the other kind stay unset.
        if (source.isBreathing) {
            asana->setBreathingVideo(fill(media.breathingVideo, id));
        } else {
            asana->setMuscle(fill(media.muscle, id));
            asana->setVideo(fill(media.video, id));
        }
        asana->setDuration(source.duration);
        // Zero means that breaths are not counted, and the attribute is then left unset instead of
        // storing 0.
        if (source.breathCount > 0)
            asana->setBreathCount(source.breathCount);
        asana->setIsBreathing(source.isBreathing);
        asana->setIsOwn(false);
        // at() throws for an unlisted number, so this relies on validate having checked the
        // asana's levels and position types against the lists.
        for (int level : source.levels)
            asana->addLevelsObject(levels.at(level));
        for (int type : source.positionTypes)
            asana->addPositionTypesObject(types.at(type));
    }
    return true;
}

// Inserts one object per entry and returns them by identifier for linking. A failed insertion
// yields an empty map, which the caller notices by comparing sizes.
template<typename T>
std::map<int, std::shared_ptr<T>> insertTitled(HXDataBaseManager& manager, std::vector<Titled> const& list)
{
    std::map<int, std::shared_ptr<T>> result;
    for (auto const& entry : list) {
        auto object = insert<T>(manager);
        if (!object)
            return {};
        object->setIdentifier(entry.identifier);
        object->setTitle(text(entry.title, "en"));
        result[entry.identifier] = object;
    }
    return result;
}

// Works from the referenced objects towards the programs: levels, styles, targets and playlists
// have to exist before a program can be linked to them.
bool fillPrograms(Catalogue const& catalogue, HXDataBaseManager& manager)
{
    auto levels = insertTitled<ProgramLevel>(manager, catalogue.programLevels);
    auto styles = insertTitled<ProgramStyle>(manager, catalogue.styles);
    auto targets = insertTitled<ProgramTarget>(manager, catalogue.targets);
    // A map smaller than its list means that an insertion failed or that two entries share an
    // identifier, as the second one replaces the first in the map. Either way the store is given
    // up.
    if (levels.size() != catalogue.programLevels.size() || styles.size() != catalogue.styles.size()
        || targets.size() != catalogue.targets.size())
        return false;

    std::map<int, std::shared_ptr<Playlist>> playlists;
    for (auto const& source : catalogue.playlists) {
        auto playlist = insert<Playlist>(manager);
        if (!playlist)
            return false;
        playlist->setIdentifier(source.identifier);
        playlist->setTitle(text(source.title, "en"));
        playlist->setIsInternal(true);
        // Track order is stored as an explicit position counted from 0 in each playlist, following
        // the order in the source.
        int64_t position = 0;
        for (auto const& sourceTrack : source.tracks) {
            auto track = insert<Track>(manager);
            if (!track)
                return false;
            track->setTitle(sourceTrack.title);
            track->setFileName(sourceTrack.fileName);
            track->setPosition(position++);
            playlist->addTracksObject(track);
        }
        playlists[source.identifier] = playlist;
    }

    for (auto const& source : catalogue.programs) {
        auto program = insert<Program>(manager);
        if (!program)
            return false;
        program->setIdentifier(source.identifier);
        program->setName(text(source.name, "en"));
        program->setInformation(text(source.info, "en"));
        program->setShortInformation(firstSentence(text(source.info, "en")));
        std::string image = catalogue.programImage;
        // Only the first placeholder is replaced: "program_%d.jpg" becomes "program_3.jpg" for
        // program 3. A pattern without one is used unchanged for each program.
        if (auto at = image.find("%d"); at != std::string::npos)
            image.replace(at, 2, std::to_string(source.identifier));
        program->setImage(image);
        program->setColor(source.color);
        program->setDuration(source.duration);
        program->setAgeMin(source.ageMin);
        program->setAgeMax(source.ageMax);
        program->setWeightMin(source.weightMin);
        program->setWeightMax(source.weightMax);
        program->setIsReadonly(true);
        program->setIsQuickReceipt(true);
        program->setLapStartIndex(0);
        program->setLapEndIndex(0);
        program->setLapCount(0);
        for (int level : source.levels)
            program->addLevelsObject(levels.at(level));
        for (int style : source.styles)
            program->addStylesObject(styles.at(style));
        for (int target : source.targets)
            program->addTargetsObject(targets.at(target));
        // Playlist number 0 means that the program has no music. Other numbers were checked by
        // validate, so at() finds them.
        if (source.playlist)
            program->setPlaylist(playlists.at(source.playlist));
        // Counts from 0 within the program and serves twice, as the stored order and as the second
        // number of the voice file name. It must therefore advance once per pose, after both uses.
        int position = 0;
        for (auto const& step : source.poses) {
            auto pose = insert<Pose>(manager);
            if (!pose)
                return false;
            pose->setAsanaIdentifier(step.asanaIdentifier);
            pose->setPosition(position);
            // Stored as given, even when it is 0; validate counts such a pose with the duration of
            // its asana.
            pose->setDuration(step.duration);
            if (step.breathCount > 0)
                pose->setBreathCount(step.breathCount);
            pose->setVoice(poseVoiceName(catalogue, source.identifier, position));
            program->addPosesObject(pose);
            ++position;
        }
    }
    return true;
}

}

namespace {

// The asana's figure: a known view, a start that is a starting position or another asana with a
// figure, joint angles within the figure's ranges and at least one known muscle group.
std::string figureFault(Catalogue const& catalogue, Src::Asana const& asana)
{
    if (!asana.figure)
        return "has no figure";
    auto const& figure = *asana.figure;
    if (!Figure::viewNamed(figure.view))
        return "is seen from the unknown view \"" + figure.view + "\"";
    // Starting positions are tried first; otherwise the name has to be an asana's identifier. The
    // lookup covers the whole catalogue, so that asana may come later in the list. Comparing
    // addresses detects an asana that starts from itself, because both pointers lead into the same
    // list.
    if (!Figure::startingPosition(figure.from)) {
        auto const* other = catalogue.asana(figure.from);
        if (!other || other == &asana || !other->figure)
            return "starts from \"" + figure.from + "\", neither a starting position nor another asana with a figure";
    }
    if (auto fault = Figure::fault(figure.angles); !fault.empty())
        return fault;
    if (figure.muscles.empty())
        return "names no muscle groups";
    for (auto const& muscle : figure.muscles) {
        if (!Figure::isMuscleGroup(muscle))
            return "names the unknown muscle group \"" + muscle + "\"";
    }
    return {};
}

}

// Stops at the first broken rule. The lists are checked before the entries that refer to them, as
// the later membership and count checks build on lists without gaps or duplicates.
bool validate(Catalogue const& catalogue, std::string* error)
{
    if (!isRun(catalogue.levels, 1, 4))
        return fail(error, "asana levels must be 1 to 4");
    if (!isRun(catalogue.positionTypes, 1, 9))
        return fail(error, "asana position types must be 1 to 9");
    std::set<std::string> seen;
    std::set<int> usedLevels, usedTypes;
    for (auto const& asana : catalogue.asanas) {
        // insert() reports whether the identifier was new, so one call both records it and finds
        // duplicates.
        if (asana.identifier.empty() || !seen.insert(asana.identifier).second)
            return fail(error, "asana identifiers must be unique and not empty: '" + asana.identifier + "'");
        if (!within(asana.levels, catalogue.levels) || !within(asana.positionTypes, catalogue.positionTypes))
            return fail(error, "asana " + asana.identifier + " needs levels and position types of the lists");
        if (asana.duration <= 0)
            return fail(error, "asana " + asana.identifier + " needs a positive duration");
        if (asana.breathCount > 0 && !asana.isBreathing)
            return fail(error, "asana " + asana.identifier + " counts breaths but is no breathing exercise");
        if (auto fault = figureFault(catalogue, asana); !fault.empty())
            return fail(error, "the figure of asana " + asana.identifier + ": " + fault);
        usedLevels.insert(asana.levels.begin(), asana.levels.end());
        usedTypes.insert(asana.positionTypes.begin(), asana.positionTypes.end());
    }
    // Comparing counts is enough here: the used values were all found in the lists, and the lists
    // hold no duplicates. With levels 1 to 4 and asanas using only 1, 2 and 4, the sizes are 3 and
    // 4, so the check fails.
    if (usedLevels.size() != catalogue.levels.size() || usedTypes.size() != catalogue.positionTypes.size())
        return fail(error, "every asana level and position type needs an asana");
    if (!isRun(identifiers(catalogue.programLevels), 1, 5))
        return fail(error, "program levels must be 1 to 5");
    std::set<int> programIdentifiers;
    for (auto const& program : catalogue.programs) {
        auto name = "program " + std::to_string(program.identifier);
        // Unlike the level lists, program numbers may have gaps; they only need to be positive and
        // distinct.
        if (program.identifier < 1 || !programIdentifiers.insert(program.identifier).second)
            return fail(error, name + ": identifiers must be unique and positive");
        if (!within(program.levels, identifiers(catalogue.programLevels)) || !within(program.styles, identifiers(catalogue.styles))
            || !within(program.targets, identifiers(catalogue.targets)))
            return fail(error, name + " needs levels, styles and targets of the lists");
        // Equal limits are accepted, as a range of a single value is not empty.
        if (program.ageMin > program.ageMax || program.weightMin > program.weightMax)
            return fail(error, name + " has an empty age or weight range");
        if (program.playlist) {
            bool found = std::any_of(catalogue.playlists.begin(), catalogue.playlists.end(),
                [&](Src::Playlist const& playlist) { return playlist.identifier == program.playlist; });
            if (!found)
                return fail(error, name + " names a missing playlist");
        }
        int total = 0;
        for (auto const& pose : program.poses) {
            auto const* asana = catalogue.asana(pose.asanaIdentifier);
            if (!asana)
                return fail(error, name + " names the missing asana " + pose.asanaIdentifier);
            // A pose without a positive duration counts with that of its asana. Poses of 30 and 0
            // seconds, the second naming an asana of 60, add up to 90, and the program has to
            // state 90.
            total += pose.duration > 0 ? pose.duration : asana->duration;
        }
        if (program.poses.empty() || total != program.duration)
            return fail(error, name + ": duration " + std::to_string(program.duration) + " is not the sum of its poses, "
                    + std::to_string(total));
    }
    return true;
}

// Nothing is written unless the whole catalogue passes validate. The asana store is then finished
// before the program store is begun, and a failure in the first keeps the second from being
// started.
bool compile(Catalogue const& catalogue, std::string const& asanasPath, std::string const& programsPath, std::string* error)
{
    if (!validate(catalogue, error))
        return false;
    ContentModels::registerModels();
    if (!writeStore(asanasPath, ContentModels::AsanasModelName,
            [&](HXDataBaseManager& manager) { return fillAsanas(catalogue, manager); }, error))
        return false;
    return writeStore(programsPath, ContentModels::ProgramsModelName,
        [&](HXDataBaseManager& manager) { return fillPrograms(catalogue, manager); }, error);
}

namespace {

// Builds a new playlist with its tracks in the demo store, as the objects made by fillPrograms
// belong to another manager and store. Tracks are numbered from 0 in source order.
std::shared_ptr<Playlist> copyPlaylist(HXDataBaseManager& manager, Src::Playlist const& source)
{
    auto playlist = insert<Playlist>(manager);
    playlist->setIdentifier(source.identifier);
    playlist->setTitle(text(source.title, "en"));
    playlist->setIsInternal(true);
    int64_t position = 0;
    for (auto const& sourceTrack : source.tracks) {
        auto track = insert<Track>(manager);
        track->setTitle(sourceTrack.title);
        track->setFileName(sourceTrack.fileName);
        track->setPosition(position++);
        playlist->addTracksObject(track);
    }
    return playlist;
}

// Fills the demo user's programs in a fixed order, the two copies and then the own program, since
// the practice logs below pick from this list by index. Returns false when the catalogue lacks one
// of the programs or asanas named here.
bool fillDemoPrograms(Catalogue const& catalogue, HXDataBaseManager& manager)
{
    std::vector<std::shared_ptr<Program>> programs;
    // Added copies keep the number of their ready-made program and have no steps of their own.
    for (int number : { 1, 3 }) {
        auto const* source = catalogue.program(number);
        if (!source)
            return false;
        auto program = insert<Program>(manager);
        program->setIdentifier(source->identifier);
        program->setName(text(source->name, "en"));
        program->setInformation(text(source->info, "en"));
        program->setShortInformation(firstSentence(text(source->info, "en")));
        std::string image = catalogue.programImage;
        if (auto at = image.find("%d"); at != std::string::npos)
            image.replace(at, 2, std::to_string(source->identifier));
        program->setImage(image);
        program->setColor(source->color);
        program->setDuration(source->duration);
        program->setAgeMin(source->ageMin);
        program->setAgeMax(source->ageMax);
        program->setWeightMin(source->weightMin);
        program->setWeightMax(source->weightMax);
        program->setLapStartIndex(0);
        program->setLapEndIndex(0);
        program->setLapCount(0);
        // No ProgramLevel objects exist in this store, so the level is kept as plain text: the
        // title of the first level the source program names.
        if (!source->levels.empty()) {
            for (auto const& level : catalogue.programLevels) {
                if (level.identifier == source->levels.front())
                    program->setLevelTitle(text(level.title, "en"));
            }
        }
        program->setIsReadonly(true);
        program->setIsQuickReceipt(false);
        for (auto const& playlist : catalogue.playlists) {
            if (playlist.identifier == source->playlist)
                program->setPlaylist(copyPlaylist(manager, playlist));
        }
        programs.push_back(program);
    }

    // The own program is identified by a fixed UUID and gets no catalogue number. It is not
    // read-only, unlike the copies, and has poses of its own.
    auto own = insert<Program>(manager);
    own->setUuid(std::string("6D1C2B8E-93F4-4A7B-B2E5-0F8C7D6A5B41"));
    own->setName(std::string("Lunch break stretch"));
    own->setIsReadonly(false);
    own->setIsQuickReceipt(false);
    int64_t total = 0;
    int position = 0;
    for (auto const& [asanaIdentifier, seconds] : std::vector<std::pair<std::string, int>> {
             { "1", 30 }, { "9", 40 }, { "22", 30 }, { "23", 30 }, { "44", 45 }, { "110", 120 } }) {
        // The asanas are named by literal identifiers, so removing one of them from the catalogue
        // makes the demo build fail here.
        if (!catalogue.asana(asanaIdentifier))
            return false;
        auto pose = insert<Pose>(manager);
        pose->setAsanaIdentifier(asanaIdentifier);
        pose->setPosition(position++);
        pose->setDuration(seconds);
        own->addPosesObject(pose);
        total += seconds;
    }
    // The duration is summed from the poses, here 30 + 40 + 30 + 30 + 45 + 120 = 295 seconds, so
    // changing the list above needs no second edit.
    own->setDuration(total);
    programs.push_back(own);

    // A week of practice, at fixed dates so that every build carries the same data.
    constexpr double FirstDay = 1764576000; // 2025-12-01 07:00 UTC
    for (int day = 0; day < 7; ++day) {
        // Walks through the three programs in turn: days 0, 3 and 6 go to the first copy, 1 and 4
        // to the second, 2 and 5 to the own program.
        auto const& program = programs[static_cast<size_t>(day) % programs.size()];
        auto log = insert<ProgramLog>(manager);
        log->setName(program->name());
        // The own program has no level title, so its logs say "Individual".
        log->setLevelTitle(program->levelTitle().value_or(std::string("Individual")));
        log->setDuration(program->duration());
        // Days are 86400 seconds apart, and odd days are moved ten hours later to vary the time of
        // practice: day 3 lies 3 * 86400 + 36000 = 295200 seconds after the first.
        log->setDate(Foundation::Date { FirstDay + day * 86400.0 + (day % 2) * 36000.0 });
        log->setIsFinished(true);
        program->addLogsObject(log);
    }
    return true;
}

// Writes one profile and then the quotes, numbered from 0 in the order of the source.
bool fillDemoOptions(Catalogue const& catalogue, HXDataBaseManager& manager)
{
    auto options = insert<Options>(manager);
    if (!options)
        return false;
    options->setName(std::string("Demo"));
    options->setGroup(1);
    options->setWeight(std::string("70"));
    options->setMeasurementSystem(1);
    options->setTeacherVoice(true);
    options->setTeacherVoiceType(0);
    options->setTapSounds(true);
    options->setTimerPeriodType(0);
    options->setCalendarStatistic(true);
    int64_t position = 0;
    for (auto const& source : catalogue.quotes) {
        auto quote = insert<Quote>(manager);
        quote->setText(text(source.text, "en"));
        quote->setAuthor(text(source.author, "en"));
        quote->setPosition(position++);
    }
    return true;
}

}

// Runs without calling validate; fillDemoPrograms checks the few entries it needs itself. The
// folder is created first because SQLite does not create missing directories.
bool compileDemoData(Catalogue const& catalogue, std::string const& folder, std::string* error)
{
    ContentModels::registerModels();
    FileSystem::createDirectories(folder);
    if (!writeStore(folder + "/Options.sqlite", ContentModels::OptionsModelName,
            [&](HXDataBaseManager& manager) { return fillDemoOptions(catalogue, manager); }, error))
        return false;
    return writeStore(folder + "/Programs.sqlite", ContentModels::ProgramsModelName,
        [&](HXDataBaseManager& manager) { return fillDemoPrograms(catalogue, manager); }, error);
}

}
