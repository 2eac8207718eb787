#include "MovieFrameMaker.h"

#include "Backend.h"
#include "FilmProbe.h"
#include "MovieCutProcess.h"
#include "VideoFrameImage.h"

#include <foundation/Log.h>
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>
#include <pictures/DecodeQueue.h>

#include <algorithm>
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

struct Maker;

// One picture asked of the kept processes: the caller's token. Dropping it gives up its turn, or
// ends the process that is making it (a film that hangs would hold it to its time limit).
struct Apart : std::enable_shared_from_this<Apart> {
    std::string path;
    double seconds { 0 };
    int maximumSide { 0 };
    std::shared_ptr<Backend> backend;
    MovieFrameMaker::Completion completion;
    // The work in this process where the backend has no process for it.
    std::shared_ptr<void> here;
    // The process making it.
    std::weak_ptr<Maker> maker;

    ~Apart();
    void makeHere();
    void finish(UI::ImageRef const& picture);
};

// A kept process and the film it is making, with that film's time limit.
struct Maker {
    std::shared_ptr<MovieCutProcess> process;
    std::shared_ptr<Backend> backend;
    std::weak_ptr<Apart> making;
    std::shared_ptr<Foundation::Timer> limit;

    ~Maker()
    {
        if (limit)
            limit->invalidate();
    }
    bool idle() const { return !limit; }
};

// The pictures waiting for their turn in the order asked, the kept processes, and how many the
// views that hold keepReady tokens want ready.
struct Line {
    std::deque<std::weak_ptr<Apart>> waiting;
    std::vector<std::shared_ptr<Maker>> makers;
    std::vector<size_t> kept;
    size_t atOnce { 0 };
};

Line& line()
{
    static auto* line = new Line;
    return *line;
}

size_t wantedReady()
{
    auto const& kept = line().kept;
    return kept.empty() ? 0 : std::min(MovieFrameMaker::processesAtOnce(), *std::max_element(kept.begin(), kept.end()));
}

void startWaiting();

// Ends the process (killed, reaped once it has gone) and forgets it.
void retire(Maker* maker)
{
    auto& makers = line().makers;
    auto found = std::find_if(makers.begin(), makers.end(), [maker](auto const& held) { return held.get() == maker; });
    if (found == makers.end())
        return;
    auto keep = *found;
    makers.erase(found);
    if (keep->limit)
        keep->limit->invalidate();
    keep->limit.reset();
    keep->process.reset();
}

// Null where the backend has no process for pictures.
std::shared_ptr<Maker> startMaker(std::shared_ptr<Backend> const& backend)
{
    auto process = backend->startMoviePictures();
    if (!process)
        return nullptr;
    auto maker = std::make_shared<Maker>();
    maker->process = std::move(process);
    maker->backend = backend;
    line().makers.push_back(maker);
    return maker;
}

void pictureTold(std::weak_ptr<Maker> const& weakMaker, std::weak_ptr<Apart> const& weakApart, std::shared_ptr<VideoFrame const> const& frame)
{
    if (auto maker = weakMaker.lock()) {
        if (maker->limit)
            maker->limit->invalidate();
        maker->limit.reset();
        maker->making.reset();
        // Ended before it answered (a crash): the next film has a process of its own.
        if (maker->process->hasEnded())
            retire(maker.get());
    }
    if (auto apart = weakApart.lock()) {
        apart->maker.reset();
        apart->finish(frame ? imageOfFrame(*frame) : nullptr);
    }
    startWaiting();
}

void make(std::shared_ptr<Maker> const& maker, std::shared_ptr<Apart> const& apart)
{
    std::weak_ptr<Maker> weakMaker = maker;
    std::weak_ptr<Apart> weakApart = apart;
    maker->making = apart;
    apart->maker = maker;
    maker->limit = Foundation::RunLoop::main().scheduleTimer(FilmProbe::TimeLimit, false, [weakMaker, weakApart](Foundation::Timer&) {
        auto maker = weakMaker.lock();
        if (!maker)
            return;
        auto apart = weakApart.lock();
        if (apart)
            Foundation::Log::message("the film's picture was not made within %@ s and its process was ended: %@", std::to_string(int(FilmProbe::TimeLimit)), apart->path);
        retire(maker.get());
        if (apart) {
            apart->maker.reset();
            apart->finish(nullptr);
        }
        startWaiting();
    });
    maker->process->askPicture(apart->path, apart->seconds, apart->maximumSide, [weakMaker, weakApart](std::shared_ptr<VideoFrame const> frame) {
        pictureTold(weakMaker, weakApart, frame);
    });
}

// Gives each process with nothing to make the next film waiting, starts processes for those left
// while fewer than processesAtOnce run, and ends those with nothing to make that nobody keeps.
void startWaiting()
{
    auto& l = line();
    auto next = [&l]() -> std::shared_ptr<Apart> {
        while (!l.waiting.empty()) {
            auto apart = l.waiting.front().lock();
            l.waiting.pop_front();
            if (apart && apart->completion)
                return apart;
        }
        return nullptr;
    };
    std::erase_if(l.makers, [](auto const& maker) { return maker->idle() && maker->process->hasEnded(); });
    for (size_t i = 0; i < l.makers.size(); ++i) {
        auto maker = l.makers[i];
        if (!maker->idle())
            continue;
        auto apart = next();
        if (!apart)
            break;
        make(maker, apart);
    }
    while (auto apart = next()) {
        auto maker = l.makers.size() < MovieFrameMaker::processesAtOnce() ? startMaker(apart->backend) : nullptr;
        if (maker) {
            make(maker, apart);
            continue;
        }
        if (l.makers.size() >= MovieFrameMaker::processesAtOnce()) {
            l.waiting.push_front(apart);
            break;
        }
        // No process for it here: made in this process, which takes no turn.
        apart->makeHere();
    }
    size_t ready = wantedReady();
    if (l.waiting.empty()) {
        size_t idle = size_t(std::count_if(l.makers.begin(), l.makers.end(), [](auto const& maker) { return maker->idle(); }));
        for (size_t i = l.makers.size(); i-- > 0 && idle > 0 && l.makers.size() > ready;) {
            if (l.makers[i]->idle()) {
                retire(l.makers[i].get());
                --idle;
            }
        }
        auto backend = Backend::currentShared();
        while (l.makers.size() < ready && startMaker(backend)) { }
    }
}

Apart::~Apart()
{
    // Its place goes to the next on a later turn: this may be let go inside another's call.
    if (auto held = maker.lock()) {
        retire(held.get());
        Foundation::RunLoop::main().performLater(startWaiting);
    }
}

void Apart::makeHere()
{
    std::weak_ptr<Apart> weak = weak_from_this();
    here = MovieFrameMaker::make(path, seconds, maximumSide, [weak](UI::ImageRef const& picture) {
        if (auto held = weak.lock())
            held->finish(picture);
    });
}

void Apart::finish(UI::ImageRef const& picture)
{
    auto keep = shared_from_this();
    here.reset();
    if (auto told = std::exchange(completion, nullptr))
        told(picture);
}

// A view's wish for processes kept ready.
struct Kept {
    size_t films { 0 };
    ~Kept()
    {
        auto& kept = line().kept;
        if (auto found = std::find(kept.begin(), kept.end(), films); found != kept.end())
            kept.erase(found);
        // At once, so that no process outlives the view that kept it: nothing is told from here.
        startWaiting();
    }
};

}

void MovieFrameMaker::install()
{
    UI::MovieFrames::install(std::make_shared<MovieFrameMaker>());
}

std::shared_ptr<void> MovieFrameMaker::make(std::string const& path, double seconds, int maximumSide, Completion completion,
    std::optional<HeaderMend> const& mend)
{
    auto request = std::make_shared<Request>();
    request->completion = std::move(completion);
    std::weak_ptr<Request> weak = request;
    auto backend = Backend::currentShared();
    // A headless run on the virtual clock gives the picture real time to come.
    request->job = Pictures::DecodeQueue::add(Pictures::DecodeQueue::Urgency::Shown,
        [weak, backend, path, seconds, maximumSide, mend, work = Foundation::RealWork::begin()](std::atomic<bool> const& cancelled) {
            if (cancelled)
                return;
            auto frame = mend ? backend->mendedMovieFrame(path, seconds, maximumSide, cancelled, *mend) : backend->movieFrame(path, seconds, maximumSide, cancelled);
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

std::shared_ptr<void> MovieFrameMaker::keepReady(size_t films)
{
    auto kept = std::make_shared<Kept>();
    kept->films = films;
    line().kept.push_back(films);
    startWaiting();
    return kept;
}

size_t MovieFrameMaker::processesReady()
{
    auto const& makers = line().makers;
    return size_t(std::count_if(makers.begin(), makers.end(), [](auto const& maker) { return maker->process->isReady(); }));
}

size_t MovieFrameMaker::picturesUnderWay()
{
    auto const& l = line();
    size_t waiting = size_t(std::count_if(l.waiting.begin(), l.waiting.end(), [](auto const& weak) {
        auto apart = weak.lock();
        return apart && apart->completion;
    }));
    return waiting + size_t(std::count_if(l.makers.begin(), l.makers.end(), [](auto const& maker) { return !maker->idle(); }));
}

size_t MovieFrameMaker::processesAtOnce()
{
    size_t set = line().atOnce;
    return set > 0 ? set : size_t(std::max(1, Pictures::DecodeQueue::workerCount()));
}

void MovieFrameMaker::setProcessesAtOnce(size_t count)
{
    line().atOnce = count;
}

}
