#pragma once

#include <ui/MovieFrames.h>

#include "MediaInfo.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Media {

// Makes pictures of films and hands them to the main thread as pictures views draw; what is no
// longer wanted is dropped before it starts. Main thread only.
class MovieFrameMaker final : public UI::MovieFrames {
public:
    // The maker the photo library's film tiles use; the application installs it.
    static void install();

    // For a film already found readable (the trim step's): on the decode workers
    // (Pictures::DecodeQueue), with the backend that was installed when it was asked for
    // (Backend::movieFrame).
    [[nodiscard]] static std::shared_ptr<void> make(std::string const& path, double seconds, int maximumSide, Completion completion)
    {
        return make(path, seconds, maximumSide, std::move(completion), std::nullopt);
    }
    // A film whose probe found its header is to be read mended is made so (Backend::mendedMovieFrame).
    [[nodiscard]] static std::shared_ptr<void> make(std::string const& path, double seconds, int maximumSide, Completion completion,
        std::optional<HeaderMend> const& mend);

    // For a film nothing has read yet (the photo library's): in a kept process where the backend
    // has one (Backend::startMoviePictures), so that a codec library that aborts or hangs on a film
    // ends that process only. At most processesAtOnce() run, each making the films' pictures one
    // after the other in the order asked; one that has not answered within FilmProbe::TimeLimit
    // seconds of the run loop's clock from the start of its film is ended and gives no picture. A
    // process that ends (a crash, a hang ended) costs its film alone: the next film starts another.
    // A process with nothing to make is ended unless a keepReady token is held. Elsewhere as make().
    [[nodiscard]] static std::shared_ptr<void> makeApart(std::string const& path, double seconds, int maximumSide, Completion completion);
    // While the token is held (a grid of `films` films shows), that many processes, up to
    // processesAtOnce(), are started ahead and kept between pictures; letting the last token go
    // ends those with nothing to make.
    [[nodiscard]] static std::shared_ptr<void> keepReady(size_t films);
    // The kept processes that have loaded what they make pictures with.
    static size_t processesReady();
    // Pictures asked of the processes and not yet told (waiting their turn, or being made).
    static size_t picturesUnderWay();
    // As many as the cores serve (those the decode workers take); a test may set it, 0 going back.
    static size_t processesAtOnce();
    static void setProcessesAtOnce(size_t count);

    std::shared_ptr<void> frameOfMovie(std::string const& path, double seconds, int maximumSide, Completion completion) override
    {
        return makeApart(path, seconds, maximumSide, std::move(completion));
    }
    std::shared_ptr<void> keepMakersReady(size_t films) override { return keepReady(films); }
};

}
