#include "MovieFrameMaker.h"

#include "Backend.h"
#include "VideoFrameImage.h"

#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>
#include <pictures/DecodeQueue.h>

namespace Media {

namespace {

// One picture asked for: the caller's token. Dropping it drops the work that has not started and
// the call of one that has.
struct Request {
    ~Request() { Pictures::DecodeQueue::cancel(job); }
    MovieFrameMaker::Completion completion;
    Pictures::DecodeQueue::JobRef job;
};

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

}
