#pragma once

#include "Backend.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Media {

// A backend for tests: nothing is decoded or heard. A file "plays" for the length its script
// entry gives, on the main run loop's clock (a VirtualClock in tests), and every call made on its
// players is written to a log the test reads.
//
// Opening: a path with a script entry opens whether or not the file exists (an entry marked
// undecodable never opens); a path without an entry opens with the default length when a file
// exists there, and fails otherwise.
//
// Log lines are "<call> <path>" or "<call> <path> <argument>": open, open-failed, prepare, play,
// pause, stop, seek, volume, loops, finish, fail; "movie-" before a movie player's calls;
// record, record-stop for recorders; "session ..." for the audio session; "movie-cut <path> <start>
// <end>" (seconds with one decimal) for a cut, written on the main thread once the cut has run.
//
// A cut copies the film's bytes to the destination and gives it an entry of the part's length, or
// fails as scripted. A film's probe ("film-probe <path>" in the log) answers what info() reads, on a
// later turn, or ends as scripted; probes can be held so that a test sees one under way (a held probe
// answers nothing until it is let go, as a reader that hangs). A film's picture (movieFrame) is a plain grey one of the film's size, fitted as
// asked, made where a film player would open ("movie-frame <path> <seconds>" in the log, written on the
// main thread once it is made); it can be held to show that nothing waits for it.
class ScriptedBackend final : public Backend, public std::enable_shared_from_this<ScriptedBackend> {
public:
    struct Entry {
        double duration { 0 };
        bool decodable { true };
        bool hasVideo { false };
        int width { 0 };
        int height { 0 };
        std::string title;
        std::string artist;
    };

    // Makes a scripted backend and installs it process-wide.
    static std::shared_ptr<ScriptedBackend> install();

    void setDuration(std::string const& path, double seconds);
    void setMovie(std::string const& path, double seconds, int width, int height);
    void setUndecodable(std::string const& path);
    void setEntry(std::string const& path, Entry entry);
    // The entry of every existing file without one of its own whose name ends in `extension`
    // (".mp4"), for files whose names a test cannot know (copies made under unique names).
    void setEntryForExtension(std::string const& extension, Entry entry);
    void setDefaultDuration(double seconds) { m_defaultDuration = seconds; }
    // Without a capture device recorders refuse to start.
    void setCaptureDevice(bool present) { m_captureDevice = present; }
    // The failure every later cut reports; none lets cuts succeed. A cut that is held waits, on its
    // worker, until it is let go (or cancelled), so that a test sees it under way.
    void setCutFailure(std::optional<MovieCutFailure> failure);
    void holdCuts(bool hold);
    // Pictures of films asked for while held wait, on their workers, until they are let go (or
    // cancelled).
    void holdFrames(bool hold);
    // The end of every later film probe, instead of what info() reads (NotRead: its reader crashed);
    // none gives the reading.
    void setProbeFailure(std::optional<FilmProbeResult::Outcome> outcome) { m_probeFailure = outcome; }
    // Held probes answer once let go, on a later turn (those let go of meanwhile never).
    void holdProbes(bool hold);
    size_t heldProbes() const;
    // A start in the background, as the application's engine has: once asked for ("start" and the
    // samples in the log) it stays under way until endStart() ("started"), which runs what waited
    // for it. Without this the backend has nothing to start.
    void setStartsInBackground(bool starts) { m_startsInBackground = starts; }
    void endStart();
    double defaultDuration() const { return m_defaultDuration; }

    std::vector<std::string> const& log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    // How many log lines are exactly `line`.
    size_t count(std::string_view line) const;
    void append(std::string line) { m_log.push_back(std::move(line)); }

    char const* name() const override { return "scripted"; }
    std::unique_ptr<AudioPlayer> makeAudioPlayer(std::string const& path) override;
    std::unique_ptr<MoviePlayer> makeMoviePlayer(std::string const& path) override;
    std::unique_ptr<AudioRecorder> makeAudioRecorder(std::string const& path, RecordingSettings const& settings) override;
    std::optional<MediaInfo> info(std::string const& path) override;
    std::shared_ptr<void> startFilmProbe(std::string const& path, std::function<void(FilmProbeResult)> end) override;
    void note(std::string const& line) override { append(line); }
    bool hasCaptureDevice() override { return m_captureDevice; }
    MovieCutOutcome cutMovie(MovieCutRequest const& request, MovieCutProgress const& progress, std::atomic<bool> const& cancelled) override;
    std::shared_ptr<VideoFrame const> movieFrame(std::string const& path, double seconds, int maximumSide, std::atomic<bool> const& cancelled) override;
    bool startInBackground(std::vector<std::string> const& samples) override;
    bool isStarting() const override { return m_starting; }
    void whenStarted(std::function<void()> then) override;

private:
    std::optional<Entry> entryFor(std::string const& path) const;
    // The size a film player of the path shows, or nothing when none would open.
    std::optional<std::pair<int, int>> movieSize(std::string const& path) const;

    // Workers read the entries (a film's picture): they are guarded.
    mutable std::mutex m_entriesMutex;
    std::map<std::string, Entry> m_entries;
    std::map<std::string, Entry> m_extensionEntries;
    double m_defaultDuration { 10.0 };
    bool m_captureDevice { true };
    // Cuts run on workers: what they read is guarded.
    std::mutex m_cutMutex;
    std::condition_variable m_cutReleased;
    std::optional<MovieCutFailure> m_cutFailure;
    bool m_holdCuts { false };
    std::mutex m_frameMutex;
    std::condition_variable m_framesReleased;
    bool m_holdFrames { false };
    std::optional<FilmProbeResult::Outcome> m_probeFailure;
    bool m_holdProbes { false };
    // The probes held, each with what it will answer, by the token its caller holds.
    std::vector<std::pair<std::weak_ptr<std::function<void(FilmProbeResult)>>, FilmProbeResult>> m_heldProbes;
    bool m_startsInBackground { false };
    bool m_starting { false };
    bool m_started { false };
    std::vector<std::function<void()>> m_waitingForStart;
    std::vector<std::string> m_log;
};

}
