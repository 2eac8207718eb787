#pragma once

#include <ui/MovieFrames.h>

#include <cstddef>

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
    [[nodiscard]] static std::shared_ptr<void> make(std::string const& path, double seconds, int maximumSide, Completion completion);

    // For a film nothing has read yet (the photo library's): in a process of its own where the
    // backend has one (Backend::startMovieFrame), so that a codec library that aborts or hangs on it
    // ends that process only. ProcessesAtOnce run at a time, the rest wait their turn in the order
    // asked; one that has not answered within FilmProbe::TimeLimit seconds of the run loop's clock
    // from its start is ended and gives no picture. Elsewhere as make().
    static constexpr size_t ProcessesAtOnce = 3;
    [[nodiscard]] static std::shared_ptr<void> makeApart(std::string const& path, double seconds, int maximumSide, Completion completion);

    std::shared_ptr<void> frameOfMovie(std::string const& path, double seconds, int maximumSide, Completion completion) override
    {
        return makeApart(path, seconds, maximumSide, std::move(completion));
    }
};

}
