#include "MovieCutProcess.h"

#include "FilmHeader.h"
#include "GStreamerBackend.h"

#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Media {

namespace {

// The process writes its reports here; the program's own output stays where it was.
constexpr int ReportDescriptor = 3;
constexpr std::string_view CutMode = "--film-cut";
constexpr std::string_view ProbeMode = "--film-probe";
constexpr std::string_view PicturesMode = "--film-pictures";
// Every report is a short line: more without a line's end is no report of ours.
constexpr size_t LongestReport = 256;
// A kept picture process is asked for a film's picture by a line ("picture AT-MS SIDE LENGTH")
// followed by the film's path, LENGTH bytes: a path holds any byte but the null.
constexpr std::string_view PictureRequest = "picture";
constexpr size_t LongestPath = 4096;
// A film header's mend is one length field.
constexpr size_t LongestMend = 8;

// The mend's bytes from their hexadecimal word.
std::optional<std::string> bytesOf(std::string_view word)
{
    if (word.empty() || word.size() % 2 != 0 || word.size() > 2 * LongestMend)
        return std::nullopt;
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    std::string bytes;
    for (size_t i = 0; i < word.size(); i += 2) {
        int high = digit(word[i]), low = digit(word[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high << 4 | low);
    }
    return bytes;
}

std::string& programPath()
{
    static auto* path = new std::string;
    return *path;
}

constexpr std::pair<MovieCutFailure, std::string_view> FailureWords[] = {
    { MovieCutFailure::Unreadable, "unreadable" },
    { MovieCutFailure::NoEncoder, "no-encoder" },
    { MovieCutFailure::NotWritten, "not-written" },
    { MovieCutFailure::DiskFull, "disk-full" },
    { MovieCutFailure::Cancelled, "cancelled" },
};

std::string_view wordOf(MovieCutFailure failure)
{
    for (auto const& [known, word] : FailureWords)
        if (known == failure)
            return word;
    return "unreadable";
}

std::optional<MovieCutFailure> failureOf(std::string_view word)
{
    for (auto const& [known, name] : FailureWords)
        if (name == word)
            return known;
    return std::nullopt;
}

std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    while (!line.empty()) {
        size_t space = line.find(' ');
        if (space != 0)
            words.push_back(line.substr(0, space));
        if (space == std::string_view::npos)
            break;
        line.remove_prefix(space + 1);
    }
    return words;
}

std::optional<long long> numberOf(std::string_view word)
{
    long long value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

// Whole-number words keep the reports free of the locale's decimal separator.
std::optional<double> secondsOf(std::string_view word)
{
    auto milliseconds = numberOf(word);
    if (!milliseconds || *milliseconds < 0)
        return std::nullopt;
    return double(*milliseconds) / 1000;
}

long long millisecondsOf(double seconds)
{
    if (!(seconds >= 0) || seconds > 1e12)
        return -1;
    return (long long)(seconds * 1000 + 0.5);
}

std::string describeEnd(int status)
{
    if (WIFSIGNALED(status))
        return "it was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status))
        return "it exited with status " + std::to_string(WEXITSTATUS(status));
    return "it ended";
}

// The child's side.

void writeAll(char const* data, size_t size)
{
    for (size_t written = 0; written < size;) {
        ssize_t n = ::write(ReportDescriptor, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        // The application has gone: the work is of no use to anyone.
        if (n <= 0)
            _exit(1);
        written += size_t(n);
    }
}

void writeReport(std::string const& line)
{
    std::string whole = line + "\n";
    writeAll(whole.data(), whole.size());
}

// The fault a test asks for: for every film, or for the film of that file name alone.
void failAsAsked(std::string_view film)
{
    char const* asked = std::getenv("ZELVO_FILM_PROCESS_FAULT");
    if (!asked)
        return;
    std::string_view fault = asked;
    if (size_t colon = fault.find(':'); colon != std::string_view::npos) {
        size_t slash = film.rfind('/');
        if (fault.substr(colon + 1) != (slash == std::string_view::npos ? film : film.substr(slash + 1)))
            return;
        fault = fault.substr(0, colon);
    }
    if (fault == "abort")
        std::abort();
    if (fault == "hang") {
        for (;;)
            ::pause();
    }
}

int serveCut(char** arguments)
{
    auto start = numberOf(arguments[2]);
    auto end = numberOf(arguments[3]);
    if (!start || !end)
        return 2;
    MovieCutRequest request { arguments[0], arguments[1], double(*start) / 1000, double(*end) / 1000 };
    std::atomic<bool> cancelled { false };
    std::atomic<bool> reported { false };
    auto outcome = cutMovieWithGStreamer(request, [&reported, &request](double done) {
        writeReport("progress " + std::to_string(millisecondsOf(done)));
        if (done > 0 && !reported.exchange(true))
            failAsAsked(request.source);
    }, cancelled);
    if (outcome.failure)
        writeReport("cut failed " + std::string(wordOf(*outcome.failure)));
    else
        writeReport(outcome.copied ? "cut copied" : "cut encoded");
    return 0;
}

int serveProbe(char const* path)
{
    failAsAsked(path);
    GStreamerBackend backend;
    FilmProbeResult read;
    if (GStreamerBackend::isAvailable())
        read = backend.probeFilm(path);
    if (read.outcome != FilmProbeResult::Outcome::Read) {
        writeReport(read.outcome == FilmProbeResult::Outcome::NotRead ? "probe unreadable" : "probe none");
        return 0;
    }
    auto const& info = read.info;
    std::string line = "probe " + std::to_string(millisecondsOf(info.duration)) + " " + (info.hasVideo ? "1" : "0") + " " + (info.hasAudio ? "1" : "0")
        + " " + std::to_string(info.width) + " " + std::to_string(info.height);
    // The header's mend, if any: its offset and its bytes in hexadecimal.
    if (auto const& mend = info.headerMend; mend && !mend->bytes.empty() && mend->bytes.size() <= LongestMend) {
        line += " " + std::to_string(mend->offset) + " ";
        for (char byte : mend->bytes) {
            line += "0123456789abcdef"[uint8_t(byte) >> 4];
            line += "0123456789abcdef"[uint8_t(byte) & 15];
        }
    }
    writeReport(line);
    return 0;
}

// Reads the next request from descriptor 0: false at its end, or when what comes is no request.
bool nextRequest(std::string& taken, std::string& path, long long& at, long long& side)
{
    char buffer[4096];
    for (;;) {
        size_t line = taken.find('\n');
        if (line != std::string::npos) {
            auto words = wordsOf(std::string_view(taken).substr(0, line));
            if (words.size() != 4 || words[0] != PictureRequest)
                return false;
            auto time = numberOf(words[1]);
            auto longest = numberOf(words[2]);
            auto length = numberOf(words[3]);
            if (!time || !longest || !length || *time < 0 || *longest < 1 || *longest > MovieCutProcess::LargestFrameSide || *length < 1
                || size_t(*length) > LongestPath)
                return false;
            if (taken.size() >= line + 1 + size_t(*length)) {
                path = taken.substr(line + 1, size_t(*length));
                taken.erase(0, line + 1 + size_t(*length));
                at = *time;
                side = *longest;
                return path.find('\0') == std::string::npos;
            }
        } else if (taken.size() > LongestReport) {
            return false;
        }
        ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        taken.append(buffer, size_t(n));
    }
}

// For each film asked, its picture's line, then its rows of BGRx pixels, width * 4 bytes each and
// nothing between them. The decoders are loaded before the first film comes.
int servePictures()
{
    // Each film's decode takes and gives back the same few large buffers (a phone film's pictures
    // are megabytes each): they stay in the heap between films, where the heap's own rules would map
    // each afresh and fault in every page of it for every film. The process ends with its grid.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    GStreamerBackend backend;
    bool available = GStreamerBackend::isAvailable();
    if (available)
        GStreamerBackend::loadFilmPictureParts();
    writeReport("ready");
    std::string taken, path;
    long long at = 0, side = 0;
    while (nextRequest(taken, path, at, side)) {
        failAsAsked(path);
        std::atomic<bool> going { false };
        auto frame = available ? backend.movieFrame(path, double(at) / 1000, int(side), going) : nullptr;
        // A film whose picture the MP4 demuxer skipped as a preview is read again, its header mended;
        // every other film is read once, as it is.
        if (!frame && available) {
            if (auto mend = filmHeaderMend(path))
                frame = backend.mendedMovieFrame(path, double(at) / 1000, int(side), going, *mend);
        }
        if (!frame || frame->width < 1 || frame->height < 1 || frame->width > side || frame->height > side || frame->stride < frame->width * 4
            || frame->pixels.size() < size_t(frame->stride) * size_t(frame->height)) {
            writeReport("frame none");
            continue;
        }
        writeReport("frame " + std::to_string(frame->width) + " " + std::to_string(frame->height));
        for (int y = 0; y < frame->height; ++y)
            writeAll(reinterpret_cast<char const*>(frame->row(y)), size_t(frame->width) * 4);
    }
    // The application let it go (its end of the requests closed): nothing was left undone.
    return 0;
}

}

namespace {

// Every process started and not yet ended, for the application's end.
std::vector<std::weak_ptr<MovieCutProcess::State>>& running()
{
    static auto* states = new std::vector<std::weak_ptr<MovieCutProcess::State>>;
    return *states;
}

}

struct MovieCutProcess::State : std::enable_shared_from_this<State> {
    enum class Work { Cut, Probe, Pictures };
    Work doing { Work::Cut };
    // A kept picture process's end of its requests, and whether a picture asked is being made.
    int requests { -1 };
    bool asking { false };
    // Whether it has loaded what it makes pictures with.
    bool loaded { false };
    // The longest side the picture asked may have, and the bytes of its pixels still to come once
    // its line has been read.
    int frameSide { 0 };
    size_t pixelsDue { 0 };
    std::shared_ptr<VideoFrame> frame;
    std::string destination;
    pid_t pid { 0 };
    int reports { -1 };
    int exits { -1 };
    Foundation::RunLoop::WatchId reportsWatch { 0 };
    Foundation::RunLoop::WatchId exitsWatch { 0 };
    std::string pending;
    bool garbled { false };
    bool cancelled { false };
    bool ended { false };
    std::optional<MovieCutOutcome> cutResult;
    std::optional<FilmProbeResult> probeResult;
    Progress progress;
    CutEnd cutEnd;
    ProbeEnd probeEnd;
    FrameEnd frameEnd;
    Foundation::RealWork::Token work;

    ~State()
    {
        // Only when the run loop let its watches go (a reset): nothing will reap it later.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        }
        for (int descriptor : { reports, exits, requests })
            if (descriptor >= 0)
                ::close(descriptor);
        if (!ended)
            removeOutput(true);
    }

    bool start(std::vector<std::string> const& arguments)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        reports = ends[0];
        int writing = ends[1];
        // The write end must reach the process as its report descriptor, which dup2 leaves open across
        // exec only when it is another descriptor than the one it was.
        if (writing == ReportDescriptor) {
            writing = ::fcntl(ends[1], F_DUPFD_CLOEXEC, ReportDescriptor + 1);
            ::close(ends[1]);
            if (writing < 0)
                return false;
        }
        ::fcntl(reports, F_SETFL, ::fcntl(reports, F_GETFL) | O_NONBLOCK);
        // A kept picture process reads its films from a socket, which the application writes without
        // a SIGPIPE when the process has gone.
        int asked = -1;
        if (doing == Work::Pictures) {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
                ::close(writing);
                return false;
            }
            requests = pair[0];
            asked = pair[1];
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (asked >= 0)
            posix_spawn_file_actions_adddup2(&actions, asked, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, writing, ReportDescriptor);
        // Its report channel and nothing else of ours: descriptors that libraries opened without
        // close-on-exec would otherwise live on in it.
        posix_spawn_file_actions_addclosefrom_np(&actions, ReportDescriptor + 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(programPath().c_str()));
        for (auto const& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        int failed = posix_spawn(&pid, programPath().c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(writing);
        if (asked >= 0)
            ::close(asked);
        if (failed != 0) {
            pid = 0;
            Foundation::Log::message("the film's process could not be started from %@: %@", programPath(), std::string(std::strerror(failed)));
            return false;
        }
        // Its end is seen as it comes; without a process descriptor (an older kernel) it is taken from
        // the end of its reports.
        exits = int(::syscall(SYS_pidfd_open, pid, 0));
        // A kept process waiting for its next film is no work in flight.
        if (doing != Work::Pictures)
            work = Foundation::RealWork::begin();
        auto& loop = Foundation::RunLoop::main();
        auto self = shared_from_this();
        auto& states = running();
        std::erase_if(states, [](auto const& state) { return state.expired(); });
        states.push_back(self);
        reportsWatch = loop.watchFd(reports, Foundation::RunLoop::Readable, [self](int, short) { self->readReports(); });
        if (exits >= 0)
            exitsWatch = loop.watchFd(exits, Foundation::RunLoop::Readable, [self](int, short) { self->reap(false); });
        return true;
    }

    void closeDescriptors()
    {
        auto& loop = Foundation::RunLoop::main();
        for (auto* watch : { &reportsWatch, &exitsWatch }) {
            if (*watch)
                loop.unwatchFd(std::exchange(*watch, 0));
        }
        for (int* descriptor : { &reports, &exits, &requests }) {
            if (*descriptor >= 0)
                ::close(std::exchange(*descriptor, -1));
        }
    }

    // The partial file always, and the cut itself unless it is handed over.
    void removeOutput(bool all)
    {
        if (destination.empty())
            return;
        Foundation::FileSystem::remove(destination + ".partial");
        if (all)
            Foundation::FileSystem::remove(destination);
    }

    void readReports()
    {
        // A picture's pixels come through here too: a pipe's whole capacity at a time.
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(reports, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return;
            if (n == 0) {
                if (reportsWatch)
                    Foundation::RunLoop::main().unwatchFd(std::exchange(reportsWatch, 0));
                ::close(std::exchange(reports, -1));
                if (exits < 0)
                    reap(true);
                return;
            }
            std::string_view chunk(buffer, size_t(n));
            while (!chunk.empty() && !garbled) {
                if (pixelsDue > 0) {
                    size_t taken = std::min(pixelsDue, chunk.size());
                    frame->pixels.insert(frame->pixels.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(taken));
                    chunk.remove_prefix(taken);
                    if ((pixelsDue -= taken) == 0)
                        pictureMade(std::exchange(frame, nullptr));
                    continue;
                }
                char c = chunk.front();
                chunk.remove_prefix(1);
                if (c != '\n') {
                    pending.push_back(c);
                    garbled = pending.size() > LongestReport;
                    continue;
                }
                report(std::exchange(pending, std::string()));
            }
            if (garbled) {
                // Whatever writes this is not the cutting mode: its work is not trusted.
                cutResult.reset();
                probeResult.reset();
                frame.reset();
                pixelsDue = 0;
                ::kill(pid, SIGKILL);
                return;
            }
        }
    }

    void report(std::string_view line)
    {
        auto words = wordsOf(line);
        if (words.empty())
            return;
        if (words[0] == "progress" && words.size() == 2 && doing == Work::Cut) {
            auto done = secondsOf(words[1]);
            if (done && *done <= 1 && progress && !cancelled)
                progress(*done);
        } else if (words[0] == "cut" && doing == Work::Cut) {
            MovieCutOutcome outcome;
            if (words.size() == 2 && (words[1] == "copied" || words[1] == "encoded"))
                outcome.copied = words[1] == "copied";
            else if (words.size() == 3 && words[1] == "failed" && failureOf(words[2]))
                outcome.failure = failureOf(words[2]);
            else
                return;
            cutResult = outcome;
        } else if (words[0] == "probe" && doing == Work::Probe) {
            if (words.size() == 2 && words[1] == "none") {
                probeResult = FilmProbeResult { FilmProbeResult::Outcome::NothingFound, {} };
                return;
            }
            if (words.size() == 2 && words[1] == "unreadable") {
                probeResult = FilmProbeResult { FilmProbeResult::Outcome::NotRead, {} };
                return;
            }
            if (words.size() != 6 && words.size() != 8)
                return;
            auto duration = secondsOf(words[1]);
            auto width = numberOf(words[4]);
            auto height = numberOf(words[5]);
            if (!duration || !width || !height || *width < 0 || *height < 0 || *width > 1 << 20 || *height > 1 << 20)
                return;
            std::optional<HeaderMend> mend;
            if (words.size() == 8) {
                auto offset = numberOf(words[6]);
                auto bytes = bytesOf(words[7]);
                if (!offset || *offset < 0 || !bytes)
                    return;
                mend = HeaderMend { uint64_t(*offset), std::move(*bytes) };
            }
            MediaInfo info;
            info.duration = *duration;
            info.hasVideo = words[2] == "1";
            info.hasAudio = words[3] == "1";
            info.width = int(*width);
            info.height = int(*height);
            info.headerMend = std::move(mend);
            probeResult = FilmProbeResult { FilmProbeResult::Outcome::Read, info };
        } else if (words[0] == "ready" && words.size() == 1 && doing == Work::Pictures) {
            loaded = true;
        } else if (words[0] == "frame" && doing == Work::Pictures) {
            // A picture nobody asked for would be read as reports: none of it is trusted.
            if (!asking || frame) {
                garbled = true;
                return;
            }
            if (words.size() == 2 && words[1] == "none") {
                pictureMade(nullptr);
                return;
            }
            auto width = words.size() == 3 ? numberOf(words[1]) : std::nullopt;
            auto height = words.size() == 3 ? numberOf(words[2]) : std::nullopt;
            // Pixels of a size not asked for would be read as reports: none of it is trusted.
            if (!width || !height || *width < 1 || *height < 1 || *width > frameSide || *height > frameSide) {
                garbled = true;
                return;
            }
            frame = std::make_shared<VideoFrame>();
            frame->width = int(*width);
            frame->height = int(*height);
            frame->stride = frame->width * 4;
            pixelsDue = size_t(frame->stride) * size_t(frame->height);
            frame->pixels.reserve(pixelsDue);
        }
    }

    // The picture asked, whole, or none: told at once, and the process is ready for the next.
    void pictureMade(std::shared_ptr<VideoFrame const> made)
    {
        asking = false;
        work.reset();
        auto end = std::exchange(frameEnd, nullptr);
        if (end && !cancelled)
            end(std::move(made));
    }

    bool ask(std::string const& path, double seconds, int maximumSide)
    {
        long long at = millisecondsOf(seconds);
        if (ended || cancelled || requests < 0 || asking || at < 0 || path.empty() || path.size() > LongestPath || path.find('\0') != std::string::npos)
            return false;
        frameSide = maximumSide > 0 ? std::min(maximumSide, MovieCutProcess::LargestFrameSide) : MovieCutProcess::LargestFrameSide;
        std::string request = std::string(PictureRequest) + " " + std::to_string(at) + " " + std::to_string(frameSide) + " " + std::to_string(path.size()) + "\n" + path;
        // The process reads each request whole before it answers, so the socket has room for it.
        for (size_t sent = 0; sent < request.size();) {
            ssize_t n = ::send(requests, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        asking = true;
        work = Foundation::RealWork::begin();
        return true;
    }

    // Once the process has gone: blocking only when its reports have ended, so it is past its last
    // act already.
    void reap(bool wait)
    {
        if (pid <= 0)
            return;
        int status = 0;
        pid_t reaped;
        do
            reaped = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
        while (reaped < 0 && errno == EINTR);
        if (reaped == 0)
            return;
        pid = 0;
        // What it wrote before it went is still to be read.
        if (reports >= 0 && !garbled)
            readReports();
        finish(status);
    }

    void finish(int status)
    {
        if (ended)
            return;
        ended = true;
        auto keep = shared_from_this();
        closeDescriptors();
        work.reset();
        bool told = doing == Work::Probe ? probeResult.has_value() : doing == Work::Pictures ? !asking : cutResult.has_value();
        if (!told && !cancelled) {
            char const* what = doing == Work::Probe ? "probe" : doing == Work::Pictures ? "picture" : "cut";
            Foundation::Log::message("the film's %@ gave no answer: %@", std::string(what), describeEnd(status));
        }
        if (doing == Work::Pictures) {
            asking = false;
            frame.reset();
            pixelsDue = 0;
            if (auto end = std::exchange(frameEnd, nullptr))
                end(nullptr);
            return;
        }
        if (doing == Work::Probe) {
            auto end = std::move(probeEnd);
            probeEnd = nullptr;
            if (end)
                end(cancelled || !probeResult ? FilmProbeResult { FilmProbeResult::Outcome::NotRead, {} } : *probeResult);
            return;
        }
        MovieCutOutcome outcome;
        if (cancelled)
            outcome.failure = MovieCutFailure::Cancelled;
        else if (!cutResult)
            outcome.failure = MovieCutFailure::Unreadable;
        else
            outcome = *cutResult;
        if (!outcome.failure && !Foundation::FileSystem::isFile(destination))
            outcome = { MovieCutFailure::NotWritten, false };
        removeOutput(outcome.failure.has_value());
        auto end = std::move(cutEnd);
        cutEnd = nullptr;
        progress = nullptr;
        if (end)
            end(outcome);
    }
};

void MovieCutProcess::setProgram(std::string path)
{
    programPath() = std::move(path);
}

std::string const& MovieCutProcess::program()
{
    return programPath();
}

MovieCutProcess::MovieCutProcess(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

MovieCutProcess::~MovieCutProcess()
{
    m_state->progress = nullptr;
    m_state->cutEnd = nullptr;
    m_state->probeEnd = nullptr;
    m_state->frameEnd = nullptr;
    cancel();
}

void MovieCutProcess::cancel()
{
    if (m_state->pid <= 0 || m_state->cancelled)
        return;
    m_state->cancelled = true;
    ::kill(m_state->pid, SIGKILL);
}

void MovieCutProcess::endAll()
{
    auto states = std::move(running());
    running().clear();
    for (auto const& weak : states) {
        auto state = weak.lock();
        if (!state || state->ended)
            continue;
        state->progress = nullptr;
        state->cutEnd = nullptr;
        state->probeEnd = nullptr;
        state->frameEnd = nullptr;
        if (state->pid > 0) {
            ::kill(state->pid, SIGKILL);
            int status = 0;
            while (::waitpid(state->pid, &status, 0) < 0 && errno == EINTR) { }
            state->pid = 0;
        }
        state->ended = true;
        state->closeDescriptors();
        state->work.reset();
        // Killed before it renamed its part into place, or after: neither is anyone's now.
        state->removeOutput(true);
    }
}

int MovieCutProcess::processId() const
{
    return m_state->pid;
}

// A process that could not be asked ends as one that gave no answer, on a later turn as every end is told.
void MovieCutProcess::endUnasked(std::shared_ptr<State> const& state)
{
    if (state->doing == State::Work::Probe)
        state->probeResult = FilmProbeResult { FilmProbeResult::Outcome::NotRead, {} };
    else if (state->doing == State::Work::Cut)
        state->cutResult = MovieCutOutcome { MovieCutFailure::Unreadable, false };
    std::weak_ptr<State> weak = state;
    Foundation::RunLoop::main().performLater([weak] {
        if (auto state = weak.lock())
            state->finish(0);
    });
}

std::shared_ptr<MovieCutProcess> MovieCutProcess::cut(MovieCutRequest const& request, Progress progress, CutEnd end)
{
    if (programPath().empty())
        return nullptr;
    auto state = std::make_shared<State>();
    state->destination = request.destination;
    state->progress = std::move(progress);
    state->cutEnd = std::move(end);
    std::shared_ptr<MovieCutProcess> process(new MovieCutProcess(state));
    // Times the cut itself would refuse are refused here.
    long long start = millisecondsOf(request.start), finish = millisecondsOf(request.end);
    if (start < 0 || finish <= start
        || !state->start({ std::string(CutMode), std::to_string(getpid()), request.source, request.destination, std::to_string(start), std::to_string(finish) }))
        endUnasked(state);
    return process;
}

std::shared_ptr<MovieCutProcess> MovieCutProcess::probe(std::string const& path, ProbeEnd end)
{
    if (programPath().empty())
        return nullptr;
    auto state = std::make_shared<State>();
    state->doing = State::Work::Probe;
    state->probeEnd = std::move(end);
    std::shared_ptr<MovieCutProcess> process(new MovieCutProcess(state));
    if (!state->start({ std::string(ProbeMode), std::to_string(getpid()), path }))
        endUnasked(state);
    return process;
}

std::shared_ptr<MovieCutProcess> MovieCutProcess::pictures()
{
    if (programPath().empty())
        return nullptr;
    auto state = std::make_shared<State>();
    state->doing = State::Work::Pictures;
    std::shared_ptr<MovieCutProcess> process(new MovieCutProcess(state));
    if (!state->start({ std::string(PicturesMode), std::to_string(getpid()) }))
        endUnasked(state);
    return process;
}

void MovieCutProcess::askPicture(std::string const& path, double seconds, int maximumSide, FrameEnd end)
{
    auto const& state = m_state;
    if (state->doing == State::Work::Pictures && !state->asking) {
        state->frameEnd = std::move(end);
        if (state->ask(path, seconds, maximumSide))
            return;
        end = std::exchange(state->frameEnd, nullptr);
    }
    // Not asked (a time or a path it would refuse, a process that has gone or is busy): no picture,
    // told on a later turn as every answer is.
    std::weak_ptr<State> weak = state;
    Foundation::RunLoop::main().performLater([weak, end = std::move(end)] {
        if (auto held = weak.lock(); held && end)
            end(nullptr);
    });
}

bool MovieCutProcess::isReady() const
{
    return m_state->loaded && !hasEnded();
}

bool MovieCutProcess::hasEnded() const
{
    return m_state->ended || m_state->cancelled || m_state->pid <= 0;
}

std::optional<int> MovieCutProcess::serve(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    std::string_view mode = argv[1];
    bool cutting = mode == CutMode && argc == 7;
    bool probing = mode == ProbeMode && argc == 4;
    bool picturing = mode == PicturesMode && argc == 3;
    if (mode != CutMode && mode != ProbeMode && mode != PicturesMode)
        return std::nullopt;
    struct stat reports {};
    if ((!cutting && !probing && !picturing) || ::fstat(ReportDescriptor, &reports) != 0 || !S_ISFIFO(reports.st_mode)) {
        std::fprintf(stderr, "%s is the application's own: it takes its work from the running application\n", argv[1]);
        return 2;
    }
    // Ends with the application that asked for it, even one that ends before this is in place.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    auto parent = numberOf(argv[2]);
    if (!parent || *parent != ::getppid())
        return 1;
    std::signal(SIGPIPE, SIG_DFL);
    int status = cutting ? serveCut(argv + 3) : probing ? serveProbe(argv[3]) : servePictures();
    // The libraries' own teardown at exit is no part of the work, and can fail on what it was given.
    std::fflush(nullptr);
    _exit(status);
}

}
