#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The readable catalogue of resources/catalogue as plain values: what the catalogue compiler turns
// into the bundle's stores, and what the tests check the catalogue's rules on.
namespace CatalogueSource {

// Texts by content language code ("en", "ru", ...).
using Texts = std::map<std::string, std::string>;

// How the asana's figure looks: the joint angles of the pose (see Figure.h), where it is seen from,
// where the movement into it starts (a starting position of the figure or another asana's
// identifier), and the muscle groups it works.
struct AsanaFigure {
    std::string view;
    std::string from;
    std::map<std::string, double> angles;
    std::vector<std::string> muscles;
};

struct Asana {
    std::string identifier;
    std::string sanskritName;
    std::vector<int> levels;
    std::vector<int> positionTypes;
    int duration { 0 };
    int breathCount { 0 };
    bool isBreathing { false };
    Texts name;
    Texts info;
    std::optional<AsanaFigure> figure;
};

// File-name patterns of the asana media; "%@" stands for the asana's identifier.
struct Media {
    std::string photo, fullscreenPhoto, thumb, muscle, video, breathingVideo, voice, sanskritVoice, englishVoice;
};

struct Pose {
    std::string asanaIdentifier;
    int duration { 0 };
    int breathCount { 0 };
};

struct Titled {
    int identifier { 0 };
    Texts title;
};

struct Track {
    std::string title;
    std::string fileName;
};

struct Playlist {
    int identifier { 0 };
    // The store keeps the English title; the screens show the title of the interface language from
    // the strings table "Localizable_Programs".
    Texts title;
    std::vector<Track> tracks;
};

struct Program {
    int identifier { 0 };
    int duration { 0 };
    std::vector<int> levels, styles, targets;
    int ageMin { 0 }, ageMax { 0 }, weightMin { 0 }, weightMax { 0 };
    int playlist { 0 };
    std::string color;
    std::vector<Pose> poses;
    Texts name;
    Texts info;
};

struct RelaxTrack {
    std::string identifier;
    bool isFixedLength { false };
    int seconds { 0 };
    Texts title;
};

struct Quote {
    Texts text;
    Texts author;
};

struct Catalogue {
    Media media;
    std::vector<int> levels;
    std::vector<int> positionTypes;
    // Titles of the asana levels and position types by identifier ("AsanaLevel_<n>" and
    // "AsanaPositionType_<n>" of strings/Localizable_Asanas.json).
    std::map<int, Texts> levelTitles;
    std::map<int, Texts> positionTypeTitles;
    std::vector<Asana> asanas;
    std::vector<Titled> programLevels, styles, targets;
    std::vector<Playlist> playlists;
    std::string poseVoice; // "%d" twice: the program's identifier, then the pose's position
    std::string programImage; // "%d": the program's identifier
    std::vector<Program> programs;
    std::vector<RelaxTrack> relaxTracks;
    std::vector<Quote> quotes;

    Asana const* asana(std::string const& identifier) const;
    Program const* program(int identifier) const;
};

// Reads asanas.json, programs.json, relax_tracks.json and quotes.json of the folder. Nothing and a
// message naming the file and the fault when one of them is missing or malformed.
std::optional<Catalogue> load(std::string const& folder, std::string* error = nullptr);

// The pattern with each "%@" replaced by the identifier.
std::string fill(std::string const& pattern, std::string const& identifier);
// The pose-voice pattern filled with the program's identifier and the pose's position.
std::string poseVoiceName(Catalogue const& catalogue, int program, int position);
// "name.ext" -> "name@2x.ext".
std::string name2x(std::string const& name);
// The texts' value for the language, else the English one, else empty.
std::string text(Texts const& texts, std::string const& language);

}
