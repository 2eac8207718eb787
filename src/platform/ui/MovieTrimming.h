#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace UI {

class ViewController;

// The step in which a film picked with editing allowed is trimmed before it is handed over. The
// view layer plays and cuts no film, and reads none: the media layer checks the film and makes the
// step's screen, and the application installs it. The picker asks for the check first and opens the
// step only for a film the check found readable; without a step installed the film is handed over
// whole, unchecked.
class MovieTrimming {
public:
    struct Film {
        std::string path;
        // What the user knows the film by (its file's name in the library); empty for a film just
        // recorded.
        std::string name;
    };
    // What a film's check read of it.
    struct Facts {
        double duration { 0 };
        int width { 0 };
        int height { 0 };
        bool hasAudio { false };
        // Where the film's header is to be read otherwise than the file holds it, for its picture
        // to play (an offset and the bytes read there); empty for almost every film. The view
        // layer passes it on as it came.
        std::optional<std::pair<uint64_t, std::string>> headerMend;
    };
    // A film whose picture plays; a file that holds none; one whose reader ended without an answer
    // (a codec library that crashed on it), so it could not be read here; one whose reader did not
    // answer in time and was ended.
    enum class Verdict { Readable, NoFilm, NotReadHere, NotCheckedInTime };
    struct Check {
        Verdict verdict { Verdict::NotReadHere };
        // Those of a readable film.
        Facts facts;
    };
    using CheckEnd = std::function<void(Check const&)>;
    // The film to hand over (the same path when it is left whole, else a new file in the temporary
    // folder that is the receiver's to keep or remove), or nothing when the user went back.
    using Completion = std::function<void(std::optional<std::string> const&)>;

    virtual ~MovieTrimming() = default;

    static std::shared_ptr<MovieTrimming> const& current();
    // Null removes the installed step.
    static void install(std::shared_ptr<MovieTrimming> trimming);

    // Reads what the film holds, away from the window. Told once, on the main thread and on a later
    // turn; letting the token go ends the reading, and nothing is told then.
    virtual std::shared_ptr<void> checkFilm(Film const& film, CheckEnd end) = 0;
    // The step's screen for a film its check found readable, made from what the check read; null when
    // there is nothing to trim (the film is no longer than the shortest part kept) or its picture
    // cannot be shown, and the film is then handed over whole. The completion is called once, on the
    // main thread, and never after the screen is gone.
    virtual std::shared_ptr<ViewController> makeTrimScreen(Film const& film, Facts const& facts, Completion completion) = 0;
};

}
