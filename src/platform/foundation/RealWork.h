#pragma once

#include <functional>
#include <memory>

namespace Foundation {

class RunLoop;

// Work the application waits on that does not run on the run loop's clock (network transfers, worker
// threads) holds a token while it is in flight, so that a headless run on a virtual clock can give it
// real time to finish. Thread-safe. A reset of the main run loop forgets every token taken before it.
class RealWork {
public:
    using Token = std::shared_ptr<void>;

    static Token begin();
    static bool inFlight();
    // Called by the main run loop's reset.
    static void forgetAll();

    // On a virtual clock: moves time forward by `seconds` in small steps and, while work is in
    // flight, gives it real time between the steps; when the time is up and work still runs, the
    // clock keeps pace with real time until it ends or `realLimit` seconds of real time have passed
    // in all. On a real clock: runs the loop for `seconds`. Returns false when it gave up with work
    // still in flight. `frame`, when given, runs after each step of the virtual clock and once the
    // work has ended, as a display's frames would (a headless run lays its window out there, so that
    // what a screen asks for as it is laid out is asked for while the clock runs).
    static bool advance(RunLoop& loop, double seconds, double realLimit, std::function<void()> const& frame = {});
};

}
