#pragma once

#include "MediaInfo.h"

#include <functional>
#include <memory>
#include <string>

namespace Media {

// What reading a film's streams came to.
struct FilmProbeResult {
    enum class Outcome {
        // Read: `info` says what the file holds (a sound alone has no picture).
        Read,
        // Read, and the libraries found nothing there they can play.
        NothingFound,
        // The reader ended without an answer (a codec library aborted, crashed or was killed) or
        // could not be started, or it found a film whose picture or sound no decoder here reads:
        // the film could not be read here, whatever it holds.
        NotRead,
        // No answer within FilmProbe::TimeLimit: the reader was ended.
        TimedOut,
    };
    Outcome outcome { Outcome::NotRead };
    MediaInfo info;

    // Read, with a picture that plays.
    bool holdsFilm() const { return outcome == Outcome::Read && info.hasVideo; }
};

// A film the user gives is read by the backend away from the window (Backend::startFilmProbe): in a
// process of its own where the backend has one, so that a codec library that aborts or hangs on it
// ends that process only and the application's own codecs never touch a film before it is known to
// be readable. The answer is told once, on the main thread, from the run loop (never from inside
// start()). A reader that has not answered within TimeLimit seconds of the run loop's clock is ended
// and told as timed out: a header read takes a fraction of that. Letting the token go ends the
// reading, and nothing is told. Main thread only.
class FilmProbe {
public:
    static constexpr double TimeLimit = 20;
    using End = std::function<void(FilmProbeResult const&)>;

    static std::shared_ptr<void> start(std::string const& path, End end);
};

}
