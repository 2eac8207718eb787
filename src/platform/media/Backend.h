#pragma once

#include "FilmProbe.h"
#include "MediaInfo.h"
#include "MovieCut.h"
#include "VideoFrame.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Media {

class AudioPlayer;
class AudioRecorder;
class MovieCutProcess;
class MoviePlayer;
struct RecordingSettings;

// Where sound and pictures come from. The application plays through GStreamer; tests install the
// scripted backend, which plays on the run loop's clock. The choice is process-wide and applies to
// players made after it; players already made keep the backend that made them.
class Backend {
public:
    virtual ~Backend() = default;

    // The installed backend; on first use the GStreamer one, or the scripted one when the
    // environment variable ZELVO_MEDIA_BACKEND is "scripted".
    static Backend& current();
    // The same, held: work on a worker keeps the backend it started with alive past a reinstall.
    static std::shared_ptr<Backend> currentShared();
    // Installs a backend for the whole process; null goes back to the default choice.
    static void install(std::shared_ptr<Backend> backend);

    virtual char const* name() const = 0;
    virtual std::unique_ptr<AudioPlayer> makeAudioPlayer(std::string const& path) = 0;
    virtual std::unique_ptr<MoviePlayer> makeMoviePlayer(std::string const& path) = 0;
    // The same for a film whose streams were read already (FilmProbe): the player takes them from
    // `read` and reads none of the film itself before it plays.
    virtual std::unique_ptr<MoviePlayer> makeCheckedMoviePlayer(std::string const& path, MediaInfo const& read);
    // The same player made away from the window's thread where loading a film takes a while: told
    // once, on the main thread from the run loop (null where it cannot be made); letting the token
    // go drops it and nothing is told. Here it is made on a later turn.
    virtual std::shared_ptr<void> startCheckedMoviePlayer(std::string const& path, MediaInfo const& read,
        std::function<void(std::unique_ptr<MoviePlayer>)> ready);
    virtual std::unique_ptr<AudioRecorder> makeAudioRecorder(std::string const& path, RecordingSettings const& settings) = 0;
    virtual std::optional<MediaInfo> info(std::string const& path) = 0;
    // What a film the user gives holds, read on the calling thread (a worker's, or the film's own
    // process): as info() reads it, or nothing found. A backend that can tell a film whose picture
    // or sound no decoder here reads answers NotRead for it, which is no file without a film.
    virtual FilmProbeResult probeFilm(std::string const& path);
    // Whether sound files whose names end in the extension (lower case, no dot: "mp3") can be played
    // here; a library of songs lists only those.
    virtual bool playsSoundFileExtension(std::string const&) { return true; }
    // Whether recorders have a source to record from.
    virtual bool hasCaptureDevice() { return true; }
    // Writes a part of a film as a new file (see MovieCut.h), on the calling thread: a worker's, as it
    // takes as long as the film needs. Thread-safe; a backend that cuts nothing refuses it.
    virtual MovieCutOutcome cutMovie(MovieCutRequest const&, MovieCutProgress const&, std::atomic<bool> const&)
    {
        return { MovieCutFailure::NoEncoder, false };
    }
    // The same cut in a process of its own (MovieCutProcess), its progress and end told on the main
    // thread; null when this backend cuts on the caller's worker (cutMovie).
    virtual std::shared_ptr<MovieCutProcess> startMovieCut(MovieCutRequest const&, std::function<void(double)>, std::function<void(MovieCutOutcome)>)
    {
        return nullptr;
    }
    // What a film the user gives holds (use FilmProbe, which adds the time limit): told once on the
    // main thread, from the run loop; letting the token go ends the reading and nothing is told. Here
    // it is read with probeFilm() on a worker; a backend with a process of its own for it reads it there.
    virtual std::shared_ptr<void> startFilmProbe(std::string const& path, std::function<void(FilmProbeResult)> end);
    // A picture of the film at the time (its last one past its end), fitted within `maximumSide` pixels on
    // its longer side when that is above 0, made on the calling thread: a worker's, as a film's
    // decoders take a while. It ends soon after the flag is set. Thread-safe; null when the file
    // holds no picture that decodes, or when cancelled.
    virtual std::shared_ptr<VideoFrame const> movieFrame(std::string const&, double, int, std::atomic<bool> const&) { return nullptr; }
    // The same for a film whose probe found its header is to be read mended (MediaInfo::headerMend).
    virtual std::shared_ptr<VideoFrame const> mendedMovieFrame(std::string const& path, double seconds, int maximumSide, std::atomic<bool> const& cancelled,
        HeaderMend const&)
    {
        return movieFrame(path, seconds, maximumSide, cancelled);
    }
    // A kept process that makes pictures of films nothing has read yet (the photo library's), as
    // movieFrame makes them, one after the other (use MovieFrameMaker::makeApart, which keeps a few,
    // adds the time limit and starts another when one ends). Null where this backend makes its
    // pictures in the calling process only (movieFrame).
    virtual std::shared_ptr<MovieCutProcess> startMoviePictures() { return nullptr; }
    // Starting ahead of need: the library and the parts that play the given sound files are set up
    // on a worker, so the first player made on the main thread finds them ready. True when a start
    // is under way or has run; a backend with nothing to start answers false. Players made while it
    // runs still work: they wait for it where they need it.
    virtual bool startInBackground(std::vector<std::string> const&) { return false; }
    // Whether a start in the background is under way.
    virtual bool isStarting() const { return false; }
    // Runs `then` on the main thread once the start in the background has ended, in the order asked;
    // at once when none is under way.
    virtual void whenStarted(std::function<void()> then) { then(); }
    // Calls without any audible effect here (the audio session) are handed to the backend so that
    // a scripted run can show them.
    virtual void note(std::string const&) { }
};

}
