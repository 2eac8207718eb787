#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace Media {

// The part of a film between two times (seconds from its start), written as a new MP4 file.
struct MovieCutRequest {
    std::string source;
    std::string destination;
    double start { 0 };
    double end { 0 };
};

enum class MovieCutFailure {
    // The film's container or streams cannot be read here.
    Unreadable,
    // Its streams cannot be copied and the encoders they would need are missing.
    NoEncoder,
    // The new file could not be written (a folder that cannot be written).
    NotWritten,
    // The disk has no room for the new file.
    DiskFull,
    Cancelled,
};

struct MovieCutOutcome {
    std::optional<MovieCutFailure> failure;
    // The streams were copied as they are, not encoded again.
    bool copied { false };
};

// Progress from 0 to 1, reported from whatever thread does the work.
using MovieCutProgress = std::function<void(double)>;

// Cuts with GStreamer, on the calling thread (a worker: it takes as long as the film needs). The film
// must be an ISO media file (MP4, M4V, MOV) with a picture. Its streams are copied when the MP4 muxer
// takes them as they are and the cut starts on a key frame (the film's start always is one);
// otherwise the part is decoded and encoded again as H.264 and AAC. A failed or cancelled cut leaves
// no file at the destination.
MovieCutOutcome cutMovieWithGStreamer(MovieCutRequest const& request, MovieCutProgress const& progress, std::atomic<bool> const& cancelled);

}
