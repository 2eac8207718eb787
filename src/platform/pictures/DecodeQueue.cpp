#include "DecodeQueue.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace Pictures {

class DecodeQueue::Job {
public:
    Job(Urgency urgency, Work work)
        : urgency(urgency)
        , work(std::move(work))
    {
    }
    Urgency urgency;
    Work work;
    std::atomic<bool> cancelled { false };
    bool started { false };
};

namespace {

using Urgency = DecodeQueue::Urgency;
using JobRef = DecodeQueue::JobRef;

constexpr size_t UrgencyCount = 3;

// Half the cores, at least two and at most four: decodes made ahead use cores the window and the
// rest of the application leave idle, and a few at once are what the decode memory allows.
// How much less than the window's thread a worker asks of the machine (the steps of nice(1)).
constexpr int WorkerNiceness = 5;

int workersFor(unsigned cores)
{
    return std::clamp(int(cores / 2), 2, 4);
}

struct Queue {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::array<std::deque<JobRef>, UrgencyCount> waiting;
    int const workers { workersFor(std::thread::hardware_concurrency()) };
    int started { 0 };
    int running { 0 };
    // Of those running, the jobs no view waits for (pictures made ahead or kept): they leave one
    // worker free, so that the picture a view asks for next never waits for one of them to end.
    int runningUnshown { 0 };

    bool empty() const
    {
        return std::all_of(waiting.begin(), waiting.end(), [](auto const& list) { return list.empty(); });
    }
    // The list of the most urgent job a worker may take now, or null.
    std::deque<JobRef>* next()
    {
        if (!waiting[size_t(Urgency::Shown)].empty())
            return &waiting[size_t(Urgency::Shown)];
        if (runningUnshown >= workers - 1)
            return nullptr;
        for (auto& list : waiting) {
            if (!list.empty())
                return &list;
        }
        return nullptr;
    }
    // Takes the job from its list; false when it is in none (it runs, has run or was dropped).
    bool take(JobRef const& job)
    {
        auto& list = waiting[size_t(job->urgency)];
        auto found = std::find(list.begin(), list.end(), job);
        if (found == list.end())
            return false;
        list.erase(found);
        return true;
    }
};

Queue& queue()
{
    static auto* shared = new Queue;
    return *shared;
}

void runJob(JobRef const& job)
{
    // A decode that throws (no memory for its picture, say) is a picture not shown, never the end
    // of the application.
    try {
        job->work(job->cancelled);
    } catch (...) {
    }
    // What the work holds (a view's token that real work is under way, say) goes with it.
    job->work = nullptr;
}

void worker()
{
    // Below the window's thread: where a decode and the screen being built (or the sound being
    // played) share a core, the decode gives way, rather than splitting it with them in slices of
    // a few milliseconds. (A thread may lower its own priority but not raise it again, so this
    // holds for every job of the worker, shown or made ahead.)
    DecodeQueue::giveWayAsWorker();
    auto& q = queue();
    std::unique_lock lock(q.mutex);
    for (;;) {
        q.work.wait(lock, [&] { return q.next() != nullptr; });
        auto* list = q.next();
        JobRef job = std::move(list->front());
        list->pop_front();
        bool unshown = job->urgency != Urgency::Shown;
        job->started = true;
        ++q.running;
        q.runningUnshown += unshown;
        lock.unlock();
        runJob(job);
        job.reset();
        lock.lock();
        --q.running;
        q.runningUnshown -= unshown;
        // A worker left waiting while the others made pictures ahead may take one now.
        if (unshown)
            q.work.notify_all();
        if (q.running == 0 && q.empty())
            q.idle.notify_all();
    }
}

}

DecodeQueue::JobRef DecodeQueue::add(Urgency urgency, Work work)
{
    auto job = std::make_shared<Job>(urgency, std::move(work));
    auto& q = queue();
    std::unique_lock lock(q.mutex);
    q.waiting[size_t(urgency)].push_back(job);
    size_t waiting = 0;
    for (auto const& list : q.waiting)
        waiting += list.size();
    // Another worker when those there are all busy.
    if (q.started < q.workers && size_t(q.started - q.running) < waiting) {
        try {
            std::thread(worker).detach();
            ++q.started;
        } catch (std::system_error const&) {
        }
    }
    if (q.started == 0) {
        // No thread to be had at all: the work runs here rather than never.
        q.take(job);
        job->started = true;
        lock.unlock();
        runJob(job);
        return job;
    }
    q.work.notify_one();
    return job;
}

void DecodeQueue::cancel(JobRef const& job)
{
    if (!job)
        return;
    job->cancelled = true;
    auto& q = queue();
    bool taken = false;
    {
        std::lock_guard lock(q.mutex);
        taken = q.take(job);
        if (taken && q.running == 0 && q.empty())
            q.idle.notify_all();
    }
    // Destroyed outside the lock: what the work holds may do work of its own as it goes.
    if (taken)
        job->work = nullptr;
}

void DecodeQueue::promote(JobRef const& job, Urgency urgency)
{
    if (!job || job->urgency <= urgency)
        return;
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    if (job->started || !q.take(job))
        return;
    job->urgency = urgency;
    q.waiting[size_t(urgency)].push_back(job);
}

int DecodeQueue::workerCount()
{
    return queue().workers;
}

size_t DecodeQueue::waitingCount(Urgency urgency)
{
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    return q.waiting[size_t(urgency)].size();
}

size_t DecodeQueue::waitingCount()
{
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    size_t count = 0;
    for (auto const& list : q.waiting)
        count += list.size();
    return count;
}

void DecodeQueue::giveWayAsWorker()
{
    errno = 0;
    int inherited = ::getpriority(PRIO_PROCESS, ::gettid());
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, ::gettid(), std::min(inherited + WorkerNiceness, 19));
}

void DecodeQueue::waitUntilIdle()
{
    auto& q = queue();
    std::unique_lock lock(q.mutex);
    q.idle.wait(lock, [&] { return q.running == 0 && q.empty(); });
}

}
