/*
 * Races the backend's film reader against a one-shot timer and tells the caller of whichever
 * answers first. Both work on one shared Reading, which is also the caller's token, and both end
 * in its finish().
 */
#include "FilmProbe.h"

#include "Backend.h"

#include <foundation/Log.h>
#include <foundation/RunLoop.h>

#include <utility>

namespace Media {

namespace {

struct Reading {
    std::shared_ptr<void> reader;
    std::shared_ptr<Foundation::Timer> limit;
    FilmProbe::End end;

    // Reached without finish() when the caller drops the token early: the timer stops and `end`
    // goes uncalled.
    ~Reading()
    {
        if (limit)
            limit->invalidate();
    }

    void finish(FilmProbeResult const& result)
    {
        if (limit)
            limit->invalidate();
        limit.reset();
        // Ends a reader still running: a process is killed and reaped once it has gone.
        reader.reset();
        // Emptied before the call, so a second answer finds no callback and tells nothing.
        if (auto told = std::exchange(end, nullptr))
            told(result);
    }
};

}

std::shared_ptr<void> FilmProbe::start(std::string const& path, End end)
{
    auto reading = std::make_shared<Reading>();
    reading->end = std::move(end);
    // Weak, because a callback holding the reading strongly could keep it running after the caller
    // let go.
    std::weak_ptr<Reading> weak = reading;
    reading->limit = Foundation::RunLoop::main().scheduleTimer(TimeLimit, false, [weak, path](Foundation::Timer&) {
        auto held = weak.lock();
        if (!held || !held->end)
            return;
        Foundation::Log::message("the film's probe gave no answer within %@ s and was ended: %@", std::to_string(int(TimeLimit)), path);
        held->finish({ FilmProbeResult::Outcome::TimedOut, {} });
    });
    reading->reader = Backend::current().startFilmProbe(path, [weak](FilmProbeResult result) {
        if (auto held = weak.lock())
            held->finish(result);
    });
    return reading;
}

}
