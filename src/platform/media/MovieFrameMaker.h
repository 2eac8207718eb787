#pragma once

#include <ui/MovieFrames.h>

namespace Media {

// Makes pictures of films on the decode workers (Pictures::DecodeQueue), each with the backend that
// was installed when it was asked for (Backend::movieFrame), and hands them to the main thread as
// pictures views draw; what is no longer wanted is dropped before it starts. Main thread only.
class MovieFrameMaker final : public UI::MovieFrames {
public:
    // The maker the photo library's film tiles use; the application installs it.
    static void install();

    // As frameOfMovie, for the media layer's own screens (the trim step).
    [[nodiscard]] static std::shared_ptr<void> make(std::string const& path, double seconds, int maximumSide, Completion completion);

    std::shared_ptr<void> frameOfMovie(std::string const& path, double seconds, int maximumSide, Completion completion) override
    {
        return make(path, seconds, maximumSide, std::move(completion));
    }
};

}
