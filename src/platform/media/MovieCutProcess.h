#pragma once

#include "FilmProbe.h"
#include "MovieCut.h"
#include "VideoFrame.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Media {

// A film's probe, cut or pictures in a process of its own: the application's binary in its cutting mode
// (serve). The codec libraries read and write whatever the film holds, and one that aborts or hangs
// on a hostile film ends that process only. The main run loop reads its reports (progress, then the
// result) as they come and never waits on it; cancel() ends it at once (killed, reaped when it has
// gone, its partial output removed). What it ends with is told on the main thread, once, from the
// run loop and never from inside a call made to it; a process that ends without a result (an abort,
// a crash, a kill from outside) ends as a film that cannot be read here. Main thread only.
class MovieCutProcess {
public:
    using Progress = std::function<void(double)>;
    using CutEnd = std::function<void(MovieCutOutcome)>;
    using ProbeEnd = std::function<void(FilmProbeResult)>;
    // The picture, or null where none was made.
    using FrameEnd = std::function<void(std::shared_ptr<VideoFrame const>)>;

    // The program that serves the cutting mode. Empty (the default) means there is none: the work is
    // then done in the calling process (cut() and probe() give null). The application names its own
    // binary; a test names the application's.
    static void setProgram(std::string path);
    static std::string const& program();

    // The part of the film written as a new file (see cutMovieWithGStreamer), or what it holds (as
    // Backend::info reads it; a probe that ends without an answer is NotRead). Null when there is no
    // program.
    static std::shared_ptr<MovieCutProcess> cut(MovieCutRequest const& request, Progress progress, CutEnd end);
    static std::shared_ptr<MovieCutProcess> probe(std::string const& path, ProbeEnd end);
    // A kept process that makes films' pictures (as Backend::movieFrame makes them) one after the
    // other, each asked with askPicture once the one before has been told: its decoders are loaded
    // once, as it starts, and not for every film. Null when there is no program.
    static constexpr int LargestFrameSide = 4096;
    static std::shared_ptr<MovieCutProcess> pictures();
    // The film's picture at the time, fitted within `maximumSide` pixels, at most LargestFrameSide,
    // which is also what a side of 0 or less asks for. Told once, from the run loop: the picture,
    // or null where none was made, and null when the process ends first (then it serves no more).
    // One at a time: a picture asked while another is being made is told null.
    void askPicture(std::string const& path, double seconds, int maximumSide, FrameEnd end);
    // Whether the process has loaded what it makes pictures with (it says so before its first film).
    bool isReady() const;
    // Whether the process has ended (crashed, killed, or never started): it makes nothing more.
    bool hasEnded() const;

    // Letting it go cancels it, and its end is not told.
    ~MovieCutProcess();
    MovieCutProcess(MovieCutProcess const&) = delete;
    MovieCutProcess& operator=(MovieCutProcess const&) = delete;

    // Kills the process; the end told is a cancelled cut, a probe that read nothing, or no picture.
    void cancel();
    // The application's end: every process still running is killed and reaped, and what their cuts
    // wrote is removed; nothing is told. After it no turn of the run loop would see them go.
    static void endAll();
    // The process's id while it has not been reaped, else 0.
    int processId() const;

    // The cutting mode, called first thing by the program that serves it: when the arguments ask for
    // it, does the work (a kept picture process takes its films from descriptor 0), writes its
    // reports to descriptor 3 and gives the exit status; otherwise nothing. The environment variable
    // ZELVO_FILM_PROCESS_FAULT ("abort" or "hang", or either followed by ":" and a file's name for
    // that film alone), read only here, makes it fail as a codec library can: a cut once it has
    // reported progress past its start, a probe or a film's picture at once.
    static std::optional<int> serve(int argc, char** argv);

    struct State;

private:
    explicit MovieCutProcess(std::shared_ptr<State> state);
    static void endUnasked(std::shared_ptr<State> const& state);
    std::shared_ptr<State> m_state;
};

}
