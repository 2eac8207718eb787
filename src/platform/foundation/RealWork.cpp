#include "RealWork.h"

#include "RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace Foundation {

namespace {

// The count of work in flight, per generation of the main loop: a reset starts a new generation, so
// a token left over from before it cannot hold up the new loop's waits.
struct Count {
    std::mutex mutex;
    uint64_t generation { 0 };
    int inFlight { 0 };
};

Count& count()
{
    static Count* s_count = new Count;
    return *s_count;
}

}

RealWork::Token RealWork::begin()
{
    auto& c = count();
    uint64_t generation;
    {
        std::lock_guard lock(c.mutex);
        generation = c.generation;
        ++c.inFlight;
    }
    return Token(nullptr, [generation](void*) {
        auto& c = count();
        std::lock_guard lock(c.mutex);
        if (c.generation == generation && c.inFlight > 0)
            --c.inFlight;
    });
}

bool RealWork::inFlight()
{
    auto& c = count();
    std::lock_guard lock(c.mutex);
    return c.inFlight > 0;
}

void RealWork::forgetAll()
{
    auto& c = count();
    std::lock_guard lock(c.mutex);
    ++c.generation;
    c.inFlight = 0;
}

bool RealWork::advance(RunLoop& loop, double seconds, double realLimit, std::function<void()> const& frame)
{
    using Steady = std::chrono::steady_clock;
    auto start = Steady::now();
    auto realElapsed = [&start] { return std::chrono::duration<double>(Steady::now() - start).count(); };
    if (!loop.isVirtual()) {
        loop.runUntil([] { return false; }, seconds);
        return !inFlight();
    }
    // Lets the work run while it has something to do, a few milliseconds at most per step.
    auto pump = [&loop] {
        auto until = Steady::now() + std::chrono::milliseconds(5);
        while (inFlight() && Steady::now() < until) {
            if (!loop.runOnce(0.002))
                break;
        }
    };
    // Steps short enough that a transfer started by a timer gets going well before the wait ends.
    constexpr double step = 0.05;
    double target = loop.now() + seconds;
    while (loop.now() < target) {
        loop.advance(std::min(step, target - loop.now()));
        pump();
        if (frame)
            frame();
    }
    auto last = Steady::now();
    while (inFlight() && realElapsed() < realLimit) {
        loop.runOnce(0.01);
        auto now = Steady::now();
        loop.advance(std::chrono::duration<double>(now - last).count());
        last = now;
        if (!inFlight() && frame)
            frame();
    }
    return !inFlight();
}

}
