/*
 * Replaces media engines with arithmetic on the run loop's clock: a player's position is worked
 * out when asked for, and its end is a delayed perform. The backend looks a path up among its
 * scripted entries, gives the length it finds to a new player, and shares itself with players and
 * recorders so that their calls reach the log. Cuts and film pictures run on workers, wait on
 * condition variables while held, and post their log lines to the main run loop, since the log has
 * no lock. The backend must be owned by a shared_ptr, as install() makes it, because the factories
 * call shared_from_this().
 */
#include "ScriptedBackend.h"

#include "AudioPlayer.h"
#include "AudioRecorder.h"
#include "MoviePlayer.h"
#include "WaveFile.h"

#include <foundation/RunLoop.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace Media {

namespace {

using Foundation::RunLoop;

// Zero-length entries would loop forever within one instant of the virtual clock.
constexpr double shortestLength = 0.01;

// Play position kept against the run loop's clock, with the end of the pass as a delayed perform.
class ScriptedClockwork {
public:
    explicit ScriptedClockwork(double duration) : m_duration(std::max(duration, shortestLength)) { }
    // The pending perform captures this, so it has to be cancelled before the object goes away.
    ~ScriptedClockwork() { RunLoop::main().cancelPerforms(this); }

    // Counts on from m_position as the last hold() or seek() left it: with a length of 10 and a
    // position of 4, atEnd runs 6 seconds later.
    void run(std::function<void()> atEnd)
    {
        m_atEnd = std::move(atEnd);
        m_running = true;
        m_anchor = RunLoop::main().now();
        schedule();
    }
    void hold()
    {
        // Taken while m_running is still true, so that the time since the anchor is added:
        // position 2, anchored at 100 and held at 103, becomes 5. With the flag cleared first it
        // would stay 2.
        m_position = position();
        m_running = false;
        RunLoop::main().cancelPerforms(this);
    }
    double position() const { return m_running ? m_position + (RunLoop::main().now() - m_anchor) : m_position; }
    // While held, only the position is stored, for the next run() to start from. While running,
    // the clock is anchored anew and the end moved to match.
    void seek(double seconds)
    {
        m_position = seconds;
        if (m_running) {
            m_anchor = RunLoop::main().now();
            schedule();
        }
    }
    double duration() const { return m_duration; }

private:
    void schedule()
    {
        // Drops the end queued earlier, so that a seek or a new pass leaves one pending end, not
        // two.
        RunLoop::main().cancelPerforms(this);
        double left = std::max(0.0, m_duration - m_position);
        RunLoop::main().performAfterDelay(left, [this] {
            // Position and anchor are set together, so that atEnd reads the full length even when
            // the run loop got here late.
            m_position = m_duration;
            m_anchor = RunLoop::main().now();
            // Called through a copy, since the callback may start another pass, which assigns
            // m_atEnd, or destroy this object; either would destroy the function while it runs. No
            // member is touched after the call.
            auto atEnd = m_atEnd;
            atEnd();
        }, this);
    }

    double m_duration;
    double m_position { 0 };
    double m_anchor { 0 };
    bool m_running { false };
    std::function<void()> m_atEnd;
};

// An empty argument adds no trailing space, so that count() can match a line such as "play a.wav"
// exactly.
std::string line(char const* prefix, char const* call, std::string const& path, std::string const& argument)
{
    std::string text = std::string(prefix) + call + " " + path;
    if (!argument.empty())
        text += " " + argument;
    return text;
}

// Leaves all timing to m_clock, whose end of pass becomes passDidEnd(). The callback captures the
// player, which is sound because the clock is a member and cancels its perform when the player is
// destroyed.
class ScriptedAudioPlayer final : public AudioPlayer {
public:
    ScriptedAudioPlayer(std::shared_ptr<ScriptedBackend> backend, std::string const& path, double duration)
        : AudioPlayer(path)
        , m_backend(std::move(backend))
        , m_clock(duration)
    {
    }

protected:
    bool enginePlay() override
    {
        m_clock.run([this] { passDidEnd(); });
        return true;
    }
    void enginePause() override { m_clock.hold(); }
    double enginePosition() const override { return m_clock.position(); }
    void engineSeek(double seconds) override { m_clock.seek(seconds); }
    double engineDuration() const override { return m_clock.duration(); }
    void engineVolume(float) override { }
    void noteCall(char const* call, std::string const& argument) override { m_backend->append(line("", call, path(), argument)); }

private:
    std::shared_ptr<ScriptedBackend> m_backend;
    ScriptedClockwork m_clock;
};

class ScriptedMoviePlayer final : public MoviePlayer {
public:
    ScriptedMoviePlayer(std::shared_ptr<ScriptedBackend> backend, std::string const& path, double duration, int width, int height)
        : MoviePlayer(path, width, height)
        , m_backend(std::move(backend))
        , m_clock(duration)
    {
    }

    std::shared_ptr<VideoFrame const> thumbnailImageAtTime(double seconds) override
    {
        // The log gets whole seconds, cut and not rounded (12.7 is written as 12), while the frame
        // keeps the exact time.
        m_backend->append(line("movie-", "thumbnail", path(), std::to_string(int(seconds))));
        auto frame = std::make_shared<VideoFrame>();
        // An entry's size may be 0; at least one pixel each way keeps the pixel buffer from being
        // empty.
        frame->width = std::max(1, naturalWidth());
        frame->height = std::max(1, naturalHeight());
        frame->stride = frame->width * 4;
        frame->time = seconds;
        frame->pixels.assign(size_t(frame->stride) * size_t(frame->height), 0x80);
        return frame;
    }

protected:
    bool enginePlay() override
    {
        m_clock.run([this] { passDidEnd(); });
        return true;
    }
    void enginePause() override { m_clock.hold(); }
    double enginePosition() const override { return m_clock.position(); }
    void engineSeek(double seconds) override { m_clock.seek(seconds); }
    double engineDuration() const override { return m_clock.duration(); }
    void noteCall(char const* call, std::string const& argument) override { m_backend->append(line("movie-", call, path(), argument)); }

private:
    std::shared_ptr<ScriptedBackend> m_backend;
    ScriptedClockwork m_clock;
};

// Records silence: the file's length is the run-loop time between record() and stop().
class ScriptedAudioRecorder final : public AudioRecorder {
public:
    ScriptedAudioRecorder(std::shared_ptr<ScriptedBackend> backend, std::string const& path, RecordingSettings const& settings)
        : AudioRecorder(path, settings)
        , m_backend(std::move(backend))
    {
    }

    // Done here and not left to the base destructor: by then virtual calls would no longer reach
    // this class's engineStop().
    ~ScriptedAudioRecorder() override { finishOnTeardown(); }

    double currentTime() const override { return isRecording() ? RunLoop::main().now() - m_started : 0; }

protected:
    bool engineRecord() override
    {
        if (!m_backend->hasCaptureDevice()) {
            m_backend->append("record-failed " + path());
            return false;
        }
        m_backend->append("record " + path());
        m_started = RunLoop::main().now();
        // Writes a file of no length at once; engineStop() writes it again with the measured
        // length.
        return WaveFile::writeSilence(path(), settings(), 0);
    }
    bool engineStop() override
    {
        double seconds = RunLoop::main().now() - m_started;
        m_backend->append("record-stop " + path());
        if (!WaveFile::writeSilence(path(), settings(), seconds))
            return false;
        // Gives the recording an entry, so that it opens with its real length and not the default
        // one: started at 100 and stopped at 103.5, it plays for 3.5 seconds. A failed write
        // leaves the entries as they were.
        m_backend->setDuration(path(), seconds);
        return true;
    }

private:
    std::shared_ptr<ScriptedBackend> m_backend;
    double m_started { 0 };
};

}

std::shared_ptr<ScriptedBackend> ScriptedBackend::install()
{
    auto backend = std::make_shared<ScriptedBackend>();
    Backend::install(backend);
    return backend;
}

bool ScriptedBackend::startInBackground(std::vector<std::string> const& samples)
{
    if (!m_startsInBackground)
        return false;
    // Asking again during or after a start still answers true but adds no second "start" line.
    if (m_starting || m_started)
        return true;
    m_starting = true;
    std::string line = "start";
    for (auto const& sample : samples)
        line += " " + sample;
    append(line);
    return true;
}

void ScriptedBackend::endStart()
{
    if (!m_starting)
        return;
    m_starting = false;
    m_started = true;
    append("started");
    // The flags are already changed and the list is moved out before anything runs, so a callback
    // that calls whenStarted() is run at once and does not grow the list being walked.
    auto waiting = std::move(m_waitingForStart);
    m_waitingForStart.clear();
    for (auto& then : waiting)
        then();
}

// Waits only between a start and endStart(); at other times, also before any start was asked for,
// the callback runs before this returns.
void ScriptedBackend::whenStarted(std::function<void()> then)
{
    if (m_starting)
        m_waitingForStart.push_back(std::move(then));
    else
        then();
}

void ScriptedBackend::setDuration(std::string const& path, double seconds)
{
    std::lock_guard lock(m_entriesMutex);
    Entry entry;
    // An existing entry keeps its picture size, title and artist; only the length changes, and an
    // undecodable path becomes decodable again. setMovie() and setUndecodable() begin with a fresh
    // entry instead.
    if (auto it = m_entries.find(path); it != m_entries.end())
        entry = it->second;
    entry.duration = seconds;
    entry.decodable = true;
    m_entries[path] = entry;
}

void ScriptedBackend::setMovie(std::string const& path, double seconds, int width, int height)
{
    std::lock_guard lock(m_entriesMutex);
    Entry entry;
    entry.duration = seconds;
    entry.hasVideo = true;
    entry.width = width;
    entry.height = height;
    m_entries[path] = entry;
}

void ScriptedBackend::setUndecodable(std::string const& path)
{
    std::lock_guard lock(m_entriesMutex);
    Entry entry;
    entry.decodable = false;
    m_entries[path] = entry;
}

void ScriptedBackend::setEntry(std::string const& path, Entry entry)
{
    std::lock_guard lock(m_entriesMutex);
    m_entries[path] = std::move(entry);
}

void ScriptedBackend::setEntryForExtension(std::string const& extension, Entry entry)
{
    std::lock_guard lock(m_entriesMutex);
    m_extensionEntries[extension] = std::move(entry);
}

size_t ScriptedBackend::count(std::string_view wanted) const
{
    return size_t(std::count_if(m_log.begin(), m_log.end(), [&](std::string const& l) { return l == wanted; }));
}

// Looks for the path's own entry first, then for a file on disk, then for an entry by extension,
// and last takes the default length. The result is a copy, so callers can use it without the lock.
std::optional<ScriptedBackend::Entry> ScriptedBackend::entryFor(std::string const& path) const
{
    std::lock_guard lock(m_entriesMutex);
    if (auto it = m_entries.find(path); it != m_entries.end()) {
        if (!it->second.decodable)
            return std::nullopt;
        return it->second;
    }
    // The error_code overload reports a path that cannot be examined as no file, where the other
    // would throw.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    // Extensions are tried in the map's sorted order and the first match decides: with ".gz" and
    // ".tar.gz" both set, "a.tar.gz" takes the entry of ".gz".
    for (auto const& [extension, byExtension] : m_extensionEntries) {
        if (path.size() >= extension.size() && path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
            return byExtension.decodable ? std::optional<Entry>(byExtension) : std::nullopt;
    }
    Entry entry;
    entry.duration = m_defaultDuration;
    return entry;
}

std::unique_ptr<AudioPlayer> ScriptedBackend::makeAudioPlayer(std::string const& path)
{
    auto entry = entryFor(path);
    if (!entry) {
        append("open-failed " + path);
        return nullptr;
    }
    append("open " + path);
    return std::make_unique<ScriptedAudioPlayer>(shared_from_this(), path, entry->duration);
}

std::optional<std::pair<int, int>> ScriptedBackend::movieSize(std::string const& path) const
{
    // Called before the lock below is taken, because entryFor() locks the same mutex and
    // std::mutex cannot be locked twice by one thread.
    auto entry = entryFor(path);
    bool scripted = false;
    {
        std::lock_guard lock(m_entriesMutex);
        scripted = m_entries.count(path) > 0;
    }
    if (!entry || (scripted && !entry->hasVideo))
        return std::nullopt;
    // A file without an entry of its own counts as a film of 640 by 360.
    return scripted ? std::pair(entry->width, entry->height) : std::pair(640, 360);
}

std::unique_ptr<MoviePlayer> ScriptedBackend::makeMoviePlayer(std::string const& path)
{
    auto size = movieSize(path);
    if (!size) {
        append("movie-open-failed " + path);
        return nullptr;
    }
    append("movie-open " + path);
    return std::make_unique<ScriptedMoviePlayer>(shared_from_this(), path, entryFor(path)->duration, size->first, size->second);
}

void ScriptedBackend::holdFrames(bool hold)
{
    {
        // Changed under the mutex so that a worker cannot test the old value and then miss the
        // notification before it starts to wait.
        std::lock_guard lock(m_frameMutex);
        m_holdFrames = hold;
    }
    m_framesReleased.notify_all();
}

std::shared_ptr<VideoFrame const> ScriptedBackend::movieFrame(std::string const& path, double seconds, int maximumSide, std::atomic<bool> const& cancelled)
{
    {
        // A cancel is seen at the next look, a tenth of a second at most.
        std::unique_lock lock(m_frameMutex);
        while (m_holdFrames && !cancelled)
            m_framesReleased.wait_for(lock, std::chrono::milliseconds(100));
    }
    // A cancelled request leaves no log line; one that merely finds no picture is still logged
    // below.
    if (cancelled)
        return nullptr;
    auto size = movieSize(path);
    auto entry = entryFor(path);
    std::shared_ptr<VideoFrame> frame;
    if (size && entry && seconds >= 0) {
        frame = std::make_shared<VideoFrame>();
        frame->width = std::max(1, size->first);
        frame->height = std::max(1, size->second);
        frame->stride = frame->width * 4;
        // A time past the end gives the last moment: 12 seconds into a film of 10 is stamped 10,
        // though the log says 12.
        frame->time = std::min(seconds, entry->duration);
        frame->pixels.assign(size_t(frame->stride) * size_t(frame->height), 0x80);
    }
    char time[32];
    std::snprintf(time, sizeof time, " %g", seconds);
    // The queued call holds the backend weakly, so it does not keep it alive, and does nothing
    // once it is gone.
    std::weak_ptr<ScriptedBackend> weak = weak_from_this();
    Foundation::RunLoop::main().performOnMain([weak, line = "movie-frame " + path + time] {
        if (auto self = weak.lock())
            self->append(line);
    });
    return fittedFrame(std::move(frame), maximumSide);
}

std::unique_ptr<AudioRecorder> ScriptedBackend::makeAudioRecorder(std::string const& path, RecordingSettings const& settings)
{
    return std::make_unique<ScriptedAudioRecorder>(shared_from_this(), path, settings);
}

std::optional<MediaInfo> ScriptedBackend::info(std::string const& path)
{
    auto entry = entryFor(path);
    if (!entry)
        return std::nullopt;
    MediaInfo info;
    info.duration = entry->duration;
    info.hasAudio = true;
    info.hasVideo = entry->hasVideo;
    info.width = entry->width;
    info.height = entry->height;
    info.title = entry->title;
    info.artist = entry->artist;
    return info;
}

std::shared_ptr<void> ScriptedBackend::startFilmProbe(std::string const& path, std::function<void(FilmProbeResult)> end)
{
    append("film-probe " + path);
    FilmProbeResult result;
    // A scripted outcome wins over the entries. The answer is settled now, even for a held probe,
    // so later changes to the entries do not alter it.
    if (m_probeFailure) {
        result.outcome = *m_probeFailure;
    } else if (auto read = info(path)) {
        result.outcome = FilmProbeResult::Outcome::Read;
        result.info = *read;
    } else {
        result.outcome = FilmProbeResult::Outcome::NothingFound;
    }
    // The caller's token owns the callback and the queue only refers to it weakly: dropping the
    // token calls the probe off.
    auto token = std::make_shared<std::function<void(FilmProbeResult)>>(std::move(end));
    std::weak_ptr<std::function<void(FilmProbeResult)>> weak = token;
    if (m_holdProbes) {
        m_heldProbes.emplace_back(weak, result);
        return token;
    }
    Foundation::RunLoop::main().performLater([weak, result] {
        // The callback is taken out of the token before it is called, so it runs once at most;
        // held keeps the token alive meanwhile.
        if (auto held = weak.lock(); held && *held)
            std::exchange(*held, nullptr)(result);
    });
    return token;
}

void ScriptedBackend::holdProbes(bool hold)
{
    m_holdProbes = hold;
    if (hold)
        return;
    // Captured by name, not as structured bindings: clang 14 cannot capture those.
    for (auto& probe : std::exchange(m_heldProbes, {})) {
        Foundation::RunLoop::main().performLater([weak = std::move(probe.first), result = std::move(probe.second)] {
            if (auto held = weak.lock(); held && *held)
                std::exchange(*held, nullptr)(result);
        });
    }
}

size_t ScriptedBackend::heldProbes() const
{
    size_t count = 0;
    for (auto const& [weak, result] : m_heldProbes)
        count += !weak.expired();
    return count;
}

void ScriptedBackend::setCutFailure(std::optional<MovieCutFailure> failure)
{
    std::lock_guard lock(m_cutMutex);
    m_cutFailure = failure;
}

void ScriptedBackend::holdCuts(bool hold)
{
    {
        std::lock_guard lock(m_cutMutex);
        m_holdCuts = hold;
    }
    m_cutReleased.notify_all();
}

MovieCutOutcome ScriptedBackend::cutMovie(MovieCutRequest const& request, MovieCutProgress const& progress, std::atomic<bool> const& cancelled)
{
    std::optional<MovieCutFailure> failure;
    {
        std::unique_lock lock(m_cutMutex);
        // Reported before the wait, so a held cut shows as half done.
        if (progress)
            progress(0.5);
        // Woken by a release; a cancel is seen at the next look, a tenth of a second at most.
        while (m_holdCuts && !cancelled)
            m_cutReleased.wait_for(lock, std::chrono::milliseconds(100));
        // A cancel takes precedence over the scripted failure. This is the last look at the flag;
        // a cancel from here on does not stop the copy.
        failure = cancelled ? std::optional(MovieCutFailure::Cancelled) : m_cutFailure;
    }
    std::error_code error;
    if (!failure && !std::filesystem::copy_file(request.source, request.destination, std::filesystem::copy_options::overwrite_existing, error))
        failure = MovieCutFailure::NotWritten;
    char times[64];
    std::snprintf(times, sizeof times, " %.1f %.1f", request.start, request.end);
    std::weak_ptr<ScriptedBackend> weak = weak_from_this();
    std::string line = "movie-cut " + request.source + times;
    // The request is captured by value, as the caller's may be gone when this runs. The new entry
    // copies the source's size and titles with the part's length: a cut from 2.0 to 5.5 lasts 3.5
    // seconds.
    Foundation::RunLoop::main().performOnMain([weak, line, failure, request] {
        auto self = weak.lock();
        if (!self)
            return;
        self->append(line);
        auto entry = self->entryFor(request.source);
        if (!failure && entry) {
            auto part = *entry;
            part.duration = request.end - request.start;
            self->setEntry(request.destination, part);
        }
    });
    if (!failure && progress)
        progress(1);
    return { failure, !failure };
}

}
