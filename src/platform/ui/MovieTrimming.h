#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace UI {

class ViewController;

// The step in which a film picked with editing allowed is trimmed before it is handed over. The
// view layer plays and cuts no film: the media layer makes the step's screen, and the application
// installs it. Without one, or for a film the step cannot show, the film is handed over whole.
class MovieTrimming {
public:
    struct Film {
        std::string path;
        // What the user knows the film by (its file's name in the library); empty for a film just
        // recorded.
        std::string name;
    };
    // The film to hand over (the same path when it is left whole, else a new file in the temporary
    // folder that is the receiver's to keep or remove), or nothing when the user went back.
    using Completion = std::function<void(std::optional<std::string> const&)>;

    virtual ~MovieTrimming() = default;

    static std::shared_ptr<MovieTrimming> const& current();
    // Null removes the installed step.
    static void install(std::shared_ptr<MovieTrimming> trimming);

    // The step's screen for the film, or null when the film cannot be shown. The completion is
    // called once, on the main thread, and never after the screen is gone.
    virtual std::shared_ptr<ViewController> makeTrimScreen(Film const& film, Completion completion) = 0;
};

}
