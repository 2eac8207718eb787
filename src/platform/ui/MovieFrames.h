#pragma once

#include "Image.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace UI {

// Pictures of films for the views that show what a film holds (the photo library's film tiles).
// The view layer decodes no film: the media layer makes each picture off the window's thread, and
// the application installs it. Without one a film shows no picture. Main thread only.
class MovieFrames {
public:
    // The picture, or null when the film gives none.
    using Completion = std::function<void(ImageRef const&)>;

    virtual ~MovieFrames() = default;

    static std::shared_ptr<MovieFrames> const& current();
    // Null removes the installed maker.
    static void install(std::shared_ptr<MovieFrames> frames);

    // Starts making the film's picture at `seconds`, fitted within `maximumSide` pixels on its
    // longer side. The completion is called once, on the main thread, while the token returned is
    // held (it may drop the token); dropping the token drops the work and the call.
    [[nodiscard]] virtual std::shared_ptr<void> frameOfMovie(std::string const& path, double seconds, int maximumSide, Completion completion) = 0;
    // A view that shows `films` films holds the token while it shows: what makes their pictures is
    // made ready ahead and kept between them. Null where nothing is to keep.
    [[nodiscard]] virtual std::shared_ptr<void> keepMakersReady(size_t) { return nullptr; }
};

}
