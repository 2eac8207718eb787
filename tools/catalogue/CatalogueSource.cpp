/*
 * Reads the catalogue's JSON files from a folder into one Catalogue value and provides the small
 * text helpers used to build names and choose languages. load goes through the files one by one,
 * and the JSON helpers report trouble by throwing, which load turns into an error message and an
 * empty result. It checks only the form of the data, that needed keys exist and have usable types;
 * whether entries fit together is left to CatalogueCompiler::validate. Optional keys get neutral
 * defaults such as 0, which later code reads as "not given".
 */
#include "CatalogueSource.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace CatalogueSource {

namespace {

using Json = nlohmann::json;

// Collects a language-to-text map. Values that are not strings are skipped, and anything but an
// object gives an empty map, so a faulty translation does not stop the load.
Texts texts(Json const& object)
{
    Texts result;
    if (object.is_object()) {
        for (auto const& [language, value] : object.items()) {
            if (value.is_string())
                result[language] = value.get<std::string>();
        }
    }
    return result;
}

// An element that is not a number makes get throw, which ends the whole load.
std::vector<int> numbers(Json const& array)
{
    std::vector<int> result;
    for (auto const& value : array)
        result.push_back(value.get<int>());
    return result;
}

std::vector<Titled> titled(Json const& array)
{
    std::vector<Titled> result;
    for (auto const& entry : array)
        result.push_back({ entry.at("identifier").get<int>(), texts(entry.at("title")) });
    return result;
}

// Throws both for a file that cannot be opened and for malformed JSON; load catches either.
Json read(std::string const& path)
{
    std::ifstream stream(path);
    if (!stream)
        throw std::runtime_error("cannot read " + path);
    return Json::parse(stream);
}

}

// Searches from the front and returns the first match, or null. The pointer leads into the
// catalogue's own list, so it holds only while the catalogue lives and that list is not changed.
Asana const* Catalogue::asana(std::string const& identifier) const
{
    for (auto const& asana : asanas) {
        if (asana.identifier == identifier)
            return &asana;
    }
    return nullptr;
}

// Works like the asana lookup, by number, with the same limit on how long the pointer may be kept.
Program const* Catalogue::program(int identifier) const
{
    for (auto const& program : programs) {
        if (program.identifier == identifier)
            return &program;
    }
    return nullptr;
}

// Returns a catalogue only when all files were read; a partly filled one is dropped with the
// exception.
std::optional<Catalogue> load(std::string const& folder, std::string* error)
{
    Catalogue catalogue;
    // Names the file being read, so it has to be updated before each read for the handler below to
    // blame the right one.
    std::string current;
    try {
        current = folder + "/asanas.json";
        Json asanas = read(current);
        Json const& media = asanas.at("media");
        // The values are assigned by position, so their order has to match the fields of the
        // struct. All are strings, and the compiler would not notice two swapped entries.
        catalogue.media = { media.at("photo").get<std::string>(), media.at("fullscreenPhoto").get<std::string>(),
            media.at("thumb").get<std::string>(), media.at("muscle").get<std::string>(), media.at("video").get<std::string>(),
            media.at("breathingVideo").get<std::string>(), media.at("voice").get<std::string>(),
            media.at("sanskritVoice").get<std::string>(), media.at("englishVoice").get<std::string>() };
        catalogue.levels = numbers(asanas.at("levels"));
        catalogue.positionTypes = numbers(asanas.at("positionTypes"));
        for (auto const& entry : asanas.at("asanas")) {
            Asana asana;
            asana.identifier = entry.at("identifier").get<std::string>();
            asana.sanskritName = entry.at("sanskritName").get<std::string>();
            asana.levels = numbers(entry.at("levels"));
            asana.positionTypes = numbers(entry.at("positionTypes"));
            asana.duration = entry.at("duration").get<int>();
            asana.breathCount = entry.value("breathCount", 0);
            asana.isBreathing = entry.value("isBreathing", false);
            asana.name = texts(entry.at("name"));
            asana.info = texts(entry.at("info"));
            // A missing figure is accepted here and leaves the field unset; validate refuses it
            // later. Once a figure is present, its view, start, pose and muscles are all required.
            if (entry.contains("figure")) {
                Json const& figure = entry.at("figure");
                AsanaFigure shape;
                shape.view = figure.at("view").get<std::string>();
                shape.from = figure.at("from").get<std::string>();
                for (auto const& [joint, value] : figure.at("pose").items())
                    shape.angles[joint] = value.get<double>();
                shape.muscles = figure.at("muscles").get<std::vector<std::string>>();
                asana.figure = std::move(shape);
            }
            catalogue.asanas.push_back(std::move(asana));
        }

        current = folder + "/strings/Localizable_Asanas.json";
        Json titles = read(current);
        // Needs the level and type lists read above, as the keys are built from their numbers,
        // such as "AsanaLevel_3". A missing key gives an empty set of texts instead of an error.
        for (int level : catalogue.levels)
            catalogue.levelTitles[level] = texts(titles.value("AsanaLevel_" + std::to_string(level), Json::object()));
        for (int type : catalogue.positionTypes)
            catalogue.positionTypeTitles[type] = texts(titles.value("AsanaPositionType_" + std::to_string(type), Json::object()));

        current = folder + "/programs.json";
        Json programs = read(current);
        catalogue.programLevels = titled(programs.at("levels"));
        catalogue.styles = titled(programs.at("styles"));
        catalogue.targets = titled(programs.at("targets"));
        catalogue.poseVoice = programs.at("poseVoice").get<std::string>();
        catalogue.programImage = programs.at("image").get<std::string>();
        for (auto const& entry : programs.at("playlists")) {
            Playlist playlist { entry.at("identifier").get<int>(), texts(entry.at("title")), {} };
            for (auto const& track : entry.at("tracks"))
                playlist.tracks.push_back({ track.at("title").get<std::string>(), track.at("fileName").get<std::string>() });
            catalogue.playlists.push_back(std::move(playlist));
        }
        for (auto const& entry : programs.at("programs")) {
            Program program;
            program.identifier = entry.at("identifier").get<int>();
            program.duration = entry.at("duration").get<int>();
            program.levels = numbers(entry.at("levels"));
            program.styles = numbers(entry.at("styles"));
            program.targets = numbers(entry.at("targets"));
            program.ageMin = entry.at("ageMin").get<int>();
            program.ageMax = entry.at("ageMax").get<int>();
            program.weightMin = entry.at("weightMin").get<int>();
            program.weightMax = entry.at("weightMax").get<int>();
            // Without this key the playlist is 0, which the compiler takes as no music.
            program.playlist = entry.value("playlist", 0);
            program.color = entry.value("color", std::string());
            for (auto const& pose : entry.at("poses")) {
                Pose step;
                // A pose is a short array of asana identifier, seconds and an optional breath
                // count: ["12", 30] gives a count of 0, ["12", 30, 5] a count of 5.
                step.asanaIdentifier = pose.at(0).get<std::string>();
                step.duration = pose.at(1).get<int>();
                step.breathCount = pose.size() > 2 ? pose.at(2).get<int>() : 0;
                program.poses.push_back(std::move(step));
            }
            program.name = texts(entry.at("name"));
            program.info = texts(entry.at("info"));
            catalogue.programs.push_back(std::move(program));
        }

        current = folder + "/relax_tracks.json";
        Json relax = read(current);
        for (auto const& entry : relax.at("relaxTracks")) {
            catalogue.relaxTracks.push_back({ entry.at("identifier").get<std::string>(), entry.at("is_fixed_length").get<bool>(),
                entry.value("seconds", 0), texts(entry.at("title")) });
        }

        current = folder + "/quotes.json";
        Json quotes = read(current);
        for (auto const& entry : quotes.at("quotes"))
            catalogue.quotes.push_back({ texts(entry.at("text")), texts(entry.at("author")) });
    } catch (std::exception const& exception) {
        if (error)
            *error = current + ": " + exception.what();
        return std::nullopt;
    }
    return catalogue;
}

// Replaces each "%@" with the identifier: "photo_%@.jpg" and "12" give "photo_12.jpg". It scans
// the pattern and not the result, so an identifier that itself contained "%@" would not be
// expanded again.
std::string fill(std::string const& pattern, std::string const& identifier)
{
    std::string result;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "%@") == 0) {
            result += identifier;
            // Together with the loop's own step this passes both characters of the placeholder.
            ++i;
        } else {
            result += pattern[i];
        }
    }
    return result;
}

// Fills the first "%d" with the program and the next with the position: "p%d_%d" for program 3 and
// position 0 becomes "p3_%d" and then "p3_0". The search can start from the front each time
// because the earlier placeholder is already gone. With a single placeholder only the program
// number appears.
std::string poseVoiceName(Catalogue const& catalogue, int program, int position)
{
    std::string result = catalogue.poseVoice;
    for (int value : { program, position }) {
        auto at = result.find("%d");
        if (at == std::string::npos)
            break;
        result.replace(at, 2, std::to_string(value));
    }
    return result;
}

std::string name2x(std::string const& name)
{
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return name + "@2x";
    return name.substr(0, dot) + "@2x" + name.substr(dot);
}

// Falls back from the wanted language to English and then to an empty string, so callers need no
// check for missing translations. A translation that exists but is empty counts as found.
std::string text(Texts const& texts, std::string const& language)
{
    if (auto found = texts.find(language); found != texts.end())
        return found->second;
    if (auto found = texts.find("en"); found != texts.end())
        return found->second;
    return {};
}

}
