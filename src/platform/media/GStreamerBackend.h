#pragma once

#include "Backend.h"

typedef struct _GstElement GstElement;

namespace Media {

// Plays through GStreamer without a GLib main loop: each pipeline's bus descriptor is watched by the
// main run loop, decoded pictures are handed over to it, and nothing blocks it for longer than the
// loading of a file.
//
// Sound goes to autoaudiosink when the machine has a sound device, else to a fakesink that keeps
// real time; ZELVO_AUDIO_SINK ("null", "auto" or an element name) overrides the choice.
// Recording takes autoaudiosrc when there is a capture device, else nothing records;
// ZELVO_AUDIO_SOURCE ("null", "auto" or an element name, "audiotestsrc" for a test tone) overrides it.
class GStreamerBackend final : public Backend {
public:
    GStreamerBackend();
    ~GStreamerBackend() override;

    // Whether GStreamer could be started and has the named elements.
    static bool isAvailable();
    static bool hasElement(char const* factoryName);
    static std::string audioSinkName();
    static std::string audioSourceName();

    char const* name() const override { return "gstreamer"; }
    std::unique_ptr<AudioPlayer> makeAudioPlayer(std::string const& path) override;
    std::unique_ptr<MoviePlayer> makeMoviePlayer(std::string const& path) override;
    std::unique_ptr<MoviePlayer> makeCheckedMoviePlayer(std::string const& path, MediaInfo const& read) override;
    // Loads the film to its first picture on a worker, so the window never waits for GStreamer's
    // plugins, the file or the sound device.
    std::shared_ptr<void> startCheckedMoviePlayer(std::string const& path, MediaInfo const& read,
        std::function<void(std::unique_ptr<MoviePlayer>)> ready) override;
    std::unique_ptr<AudioRecorder> makeAudioRecorder(std::string const& path, RecordingSettings const& settings) override;
    std::optional<MediaInfo> info(std::string const& path) override;
    // A file whose film or sound needs a decoder or demuxer that is not installed is NotRead.
    FilmProbeResult probeFilm(std::string const& path) override;
    // By the elements installed: the extension's demuxer or parser, and one of its decoders.
    bool playsSoundFileExtension(std::string const& extension) override;
    bool hasCaptureDevice() override;
    MovieCutOutcome cutMovie(MovieCutRequest const& request, MovieCutProgress const& progress, std::atomic<bool> const& cancelled) override
    {
        return cutMovieWithGStreamer(request, progress, cancelled);
    }
    // A film the user gives is read and cut by the program that serves the cutting mode, when there
    // is one (MovieCutProcess::program): a codec library's abort on a hostile film ends that process.
    std::shared_ptr<MovieCutProcess> startMovieCut(MovieCutRequest const& request, std::function<void(double)> progress,
        std::function<void(MovieCutOutcome)> end) override;
    // Its probe is read there only: without the program, a film could not be read here.
    std::shared_ptr<void> startFilmProbe(std::string const& path, std::function<void(FilmProbeResult)> end) override;
    // Only from an ISO media file (MP4, M4V, MOV), read by the MP4 demuxer: a file merely named so
    // is never handed to the decoders' automatic choice of a whole file.
    std::shared_ptr<VideoFrame const> movieFrame(std::string const& path, double seconds, int maximumSide, std::atomic<bool> const& cancelled) override;
    std::shared_ptr<VideoFrame const> mendedMovieFrame(std::string const& path, double seconds, int maximumSide, std::atomic<bool> const& cancelled,
        HeaderMend const& mend) override;
    // In the program that serves the cutting mode, when there is one.
    std::shared_ptr<MovieCutProcess> startMoviePictures() override;
    // Loads the parts movieFrame takes (the MP4 demuxer, the decoders' choice, the picture decoders
    // it would pick first for a phone's films) and makes a small film's picture, as a kept picture
    // process does before its first film.
    static void loadFilmPictureParts();
    // Has a file source hand its readers the mended bytes in place of the file's own.
    static void readMended(GstElement* fileSource, HeaderMend const& mend);
    // Starts GStreamer on a worker and loads, by opening each sample as a player would (audio
    // sink included), the plugins that play files of their kinds; the start is process-wide.
    bool startInBackground(std::vector<std::string> const& samples) override;
    bool isStarting() const override;
    void whenStarted(std::function<void()> then) override;

    // Reads files' streams and lengths; players keep it for a length asked later.
    struct Discoverer;
    std::shared_ptr<Discoverer> const& discoverer() const { return m_discoverer; }

private:
    std::shared_ptr<Discoverer> m_discoverer;
};

}
