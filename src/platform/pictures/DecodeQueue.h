#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace Pictures {

// The workers every decode for a view runs on, a few of them, the most urgent work first: the
// picture a view waits for, then the pictures a screen is about to show (the coming poses of a
// practice), then the decodes kept for later. Work a view no longer waits for is dropped before it
// starts and told to stop when it runs, so that a view that moved on never makes the one shown wait
// behind it. Thread-safe.
class DecodeQueue {
public:
    enum class Urgency { Shown, Ahead, Kept };

    class Job;
    using JobRef = std::shared_ptr<Job>;
    // The work gets the flag cancel() sets, to look at between its steps (a decode does between its
    // rows and scans) and stop early when it is set.
    using Work = std::function<void(std::atomic<bool> const& cancelled)>;

    // Queues the work behind the work of the same urgency that came before it.
    static JobRef add(Urgency urgency, Work work);
    // The work is no longer wanted: taken from the queue (and destroyed, with what it holds) when it
    // has not started, told to stop when it runs. Null is let be.
    static void cancel(JobRef const& job);
    // A job still waiting moves to a more urgent place (behind the work of that urgency already
    // there); a less urgent one, or one that runs, is let be.
    static void promote(JobRef const& job, Urgency urgency);

    static int workerCount();
    // How many jobs wait for a worker, of one urgency or of all.
    static size_t waitingCount(Urgency urgency);
    static size_t waitingCount();
    // Blocks until no job waits or runs (tests and the end of a run).
    static void waitUntilIdle();
    // Lowers the calling thread below the thread that made it, as the workers are: a thread that
    // decodes beside the window's thread gives way to it where they share a core.
    static void giveWayAsWorker();
};

}
