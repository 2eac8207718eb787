#include "MovieFrameMaker.h"

#include "Backend.h"
#include "FilmProbe.h"
#include "VideoFrameImage.h"

#include <foundation/Log.h>
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>
#include <pictures/DecodeQueue.h>

#include <deque>
#include <utility>
#include <vector>

namespace Media {

namespace {

// One picture asked for: the caller's token. Dropping it drops the work that has not started and
// the call of one that has.
struct Request {
    ~Request() { Pictures::DecodeQueue::cancel(job); }
    MovieFrameMaker::Completion completion;
    Pictures::DecodeQueue::JobRef job;
};

// One picture asked of a film's own process: the caller's token. Dropping it gives up its turn, or
// ends its process.
struct Apart : std::enable_shared_from_this<Apart> {
    std::string path;
    double seconds { 0 };
    int maximumSide { 0 };
    std::shared_ptr<Backend> backend;
    MovieFrameMaker::Completion completion;
    // The process, or the work in this process where the backend has no process for it.
    std::shared_ptr<void> maker;
    std::shared_ptr<Foundation::Timer> limit;
    bool running { false };

    ~Apart();
    bool start();
    void finish(UI::ImageRef const& picture);
};

// The pictures waiting for their turn, in the order asked, and those whose process runs.
struct Line {
    std::deque<std::weak_ptr<Apart>> waiting;
    std::vector<std::weak_ptr<Apart>> running;
};

Line& line()
{
    static auto* line = new Line;
    return *line;
}

void startWaiting()
{
    auto& l = line();
    std::erase_if(l.running, [](auto const& weak) {
        auto held = weak.lock();
        return !held || !held->running;
    });
    while (l.running.size() < MovieFrameMaker::ProcessesAtOnce && !l.waiting.empty()) {
        auto next = l.waiting.front().lock();
        l.waiting.pop_front();
        if (next && next->start())
            l.running.push_back(next);
    }
}

Apart::~Apart()
{
    if (limit)
        limit->invalidate();
    // Its place goes to the next on a later turn: this may be let go inside another's call.
    if (running && !line().waiting.empty())
        Foundation::RunLoop::main().performLater(startWaiting);
}

// True when a process of its own makes the picture; false when it is made here, which takes no turn.
bool Apart::start()
{
    std::weak_ptr<Apart> weak = weak_from_this();
    maker = backend->startMovieFrame(path, seconds, maximumSide, [weak](std::shared_ptr<VideoFrame const> frame) {
        if (auto held = weak.lock())
            held->finish(frame ? imageOfFrame(*frame) : nullptr);
    });
    if (!maker) {
        maker = MovieFrameMaker::make(path, seconds, maximumSide, [weak](UI::ImageRef const& picture) {
            if (auto held = weak.lock())
                held->finish(picture);
        });
        return false;
    }
    running = true;
    limit = Foundation::RunLoop::main().scheduleTimer(FilmProbe::TimeLimit, false, [weak](Foundation::Timer&) {
        auto held = weak.lock();
        if (!held || !held->completion)
            return;
        Foundation::Log::message("the film's picture was not made within %@ s and its process was ended: %@", std::to_string(int(FilmProbe::TimeLimit)), held->path);
        held->finish(nullptr);
    });
    return true;
}

void Apart::finish(UI::ImageRef const& picture)
{
    auto keep = shared_from_this();
    if (limit)
        limit->invalidate();
    limit.reset();
    // Ends a process still running (at the time limit): it is killed, and reaped once it has gone.
    maker.reset();
    bool wasRunning = std::exchange(running, false);
    if (auto told = std::exchange(completion, nullptr))
        told(picture);
    if (wasRunning)
        startWaiting();
}

}

void MovieFrameMaker::install()
{
    UI::MovieFrames::install(std::make_shared<MovieFrameMaker>());
}

std::shared_ptr<void> MovieFrameMaker::make(std::string const& path, double seconds, int maximumSide, Completion completion)
{
    auto request = std::make_shared<Request>();
    request->completion = std::move(completion);
    std::weak_ptr<Request> weak = request;
    auto backend = Backend::currentShared();
    // A headless run on the virtual clock gives the picture real time to come.
    request->job = Pictures::DecodeQueue::add(Pictures::DecodeQueue::Urgency::Shown,
        [weak, backend, path, seconds, maximumSide, work = Foundation::RealWork::begin()](std::atomic<bool> const& cancelled) {
            if (cancelled)
                return;
            auto frame = backend->movieFrame(path, seconds, maximumSide, cancelled);
            UI::ImageRef picture = frame ? imageOfFrame(*frame) : nullptr;
            if (cancelled)
                return;
            Foundation::RunLoop::main().performOnMain([weak, picture, work] {
                auto shown = weak.lock();
                if (!shown || !shown->completion)
                    return;
                auto completion = std::exchange(shown->completion, nullptr);
                completion(picture);
            });
        });
    return request;
}

std::shared_ptr<void> MovieFrameMaker::makeApart(std::string const& path, double seconds, int maximumSide, Completion completion)
{
    auto apart = std::make_shared<Apart>();
    apart->path = path;
    apart->seconds = seconds;
    apart->maximumSide = maximumSide;
    apart->backend = Backend::currentShared();
    apart->completion = std::move(completion);
    line().waiting.push_back(apart);
    startWaiting();
    return apart;
}

}
