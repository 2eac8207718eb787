/*
 * Runs delayed performs, timers, file descriptor callbacks and work handed over from other
 * threads, one turn at a time on the thread that owns the loop. Timers and performs share one
 * queue keyed by deadline and sequence number, with an index from id to key for cancelling. A turn
 * in runOnce takes handed-over work first, then due queue items, then polls, sleeping if nothing
 * ran. Callbacks may schedule, cancel or invalidate while a turn is under way, so items are taken
 * out or copied before they are called. On a virtual clock, advance moves the time from deadline
 * to deadline instead of sleeping.
 */
#include "RunLoop.h"

#include "RealWork.h"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <future>
#include <optional>
#include <poll.h>
#include <time.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace Foundation {

double RealClock::now() const
{
    // Steady time has an arbitrary origin and ignores changes of the wall clock, so these seconds
    // are good for differences and deadlines, not for dates.
    auto t = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(t).count();
}

// Construction alone queues nothing: scheduleTimer assigns the id, start and fire time and enters
// the timer in the loop.
Timer::Timer(RunLoop& loop, double interval, bool repeats, Callback callback)
    : m_loop(&loop)
    , m_interval(interval)
    , m_repeats(repeats)
    , m_callback(std::move(callback))
{
}

void Timer::invalidate()
{
    if (!m_valid)
        return;
    // Cleared before anything else, so a nested call made while the callback's captures are
    // destroyed returns at once.
    m_valid = false;
    if (m_loop)
        m_loop->unscheduleTimer(*this);
    // The callback may own objects that hold this timer; let them go once it is dead.
    m_callback = nullptr;
}

// Fires by hand, outside the schedule: a repeating timer keeps its queued deadline and its firing
// count, while a one-shot is invalidated and will not fire again from the queue.
void Timer::fire()
{
    if (!m_valid)
        return;
    // The callback may drop the last outside reference or invalidate the timer, which clears
    // m_callback; this reference and the copy below keep both alive through the call.
    auto self = shared_from_this();
    auto callback = m_callback;
    if (callback)
        callback(*this);
    if (!m_repeats)
        invalidate();
}

static RunLoop* s_main = nullptr;

// The first call creates the loop, and the calling thread becomes its main thread.
RunLoop& RunLoop::main()
{
    if (!s_main)
        s_main = new RunLoop(std::make_shared<RealClock>());
    return *s_main;
}

// Empties the existing loop in place instead of replacing it, so references from main() stay
// valid. Ids and sequence numbers go on counting, so an id from before the reset does not match
// newer work.
void RunLoop::resetMain(std::shared_ptr<Clock> clock)
{
    if (!clock)
        clock = std::make_shared<RealClock>();
    // Work in flight belongs to the loop it was started on.
    RealWork::forgetAll();
    if (!s_main) {
        s_main = new RunLoop(std::move(clock));
        return;
    }
    RunLoop& loop = *s_main;
    // Move everything out before destroying it: destructors of captured objects may call back
    // into the loop (invalidating timers, cancelling performs).
    auto queue = std::move(loop.m_queue);
    auto timers = std::move(loop.m_timers);
    auto watches = std::move(loop.m_watches);
    std::deque<Callback> handedOver;
    {
        std::lock_guard lock(loop.m_handOverMutex);
        handedOver = std::move(loop.m_handedOver);
    }
    loop.m_queue.clear();
    loop.m_keysById.clear();
    loop.m_timers.clear();
    loop.m_watches.clear();
    auto deadTimers = std::move(loop.m_deadTimers);
    loop.m_deadTimers.clear();
    for (auto& [id, timer] : timers) {
        // Detached before any callback is destroyed: a later invalidate() or fire() on such a
        // timer returns at once and does not reach the loop.
        timer->m_loop = nullptr;
        timer->m_valid = false;
    }
    loop.m_clock = std::move(clock);
    loop.m_mainThread = std::this_thread::get_id();
    loop.m_stopRequested = false;
    // Captured objects are destroyed from here on, when the loop's containers are empty and the
    // new clock is set, so whatever they cancel is simply not found.
    queue.clear();
    timers.clear();
    watches.clear();
    handedOver.clear();
}

RunLoop::RunLoop(std::shared_ptr<Clock> clock)
    : m_clock(std::move(clock))
    , m_mainThread(std::this_thread::get_id())
{
    // Non-blocking, so reading it in pollFds cannot stall the loop. Writes add up in its counter,
    // and one read clears them all.
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_waitFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

RunLoop::~RunLoop()
{
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    if (m_waitFd >= 0)
        close(m_waitFd);
}

// A start counts only if it lies before the present; a later one is ignored. With the clock at 10,
// interval 1 and start 9.5, the first firing is due at 10.5 instead of 11. A start of 8 gives 9,
// already past, so the timer fires in the next turn.
std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, bool repeats, Timer::Callback callback, double start)
{
    auto timer = scheduleTimer(interval, repeats, std::move(callback));
    if (start >= timer->m_start)
        return timer;
    // The queue key contains the deadline, so the entry has to be removed and made again rather
    // than edited.
    unscheduleTimer(*timer);
    timer->m_valid = true;
    timer->m_start = start;
    timer->m_fireTime = start + timer->m_interval;
    m_timers[timer->m_id] = timer;
    scheduleTimerItem(*timer);
    return timer;
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, bool repeats, Timer::Callback callback)
{
    // A repeating timer with no interval would spin; the platform treats such intervals as 0.1 ms.
    if (repeats && interval <= 0)
        interval = 0.0001;
    if (interval < 0)
        interval = 0;
    auto timer = std::shared_ptr<Timer>(new Timer(*this, interval, repeats, std::move(callback)));
    timer->m_id = m_nextId++;
    timer->m_start = now();
    timer->m_fireTime = timer->m_start + interval;
    m_timers[timer->m_id] = timer;
    scheduleTimerItem(*timer);
    return timer;
}

// Queues one firing. The item holds a weak pointer, as m_timers is what keeps a scheduled timer
// alive, and m_keysById lets unscheduleTimer find the entry without a search.
void RunLoop::scheduleTimerItem(Timer& timer)
{
    Key key { timer.m_fireTime, m_nextSequence++ };
    Item item;
    item.id = timer.m_id;
    item.isTimer = true;
    item.timer = timer.weak_from_this();
    m_queue.emplace(key, std::move(item));
    m_keysById[timer.m_id] = key;
}

void RunLoop::unscheduleTimer(Timer& timer)
{
    // Inside a one-shot's own callback there is no entry left to find, because runDueWork removed
    // it before the call; the timer still has to leave m_timers below.
    auto it = m_keysById.find(timer.m_id);
    if (it != m_keysById.end()) {
        m_queue.erase(it->second);
        m_keysById.erase(it);
    }
    // Keep the timer object alive until the caller is done with it: the erase may run inside
    // the timer's own callback.
    auto found = m_timers.find(timer.m_id);
    if (found != m_timers.end()) {
        m_deadTimers.push_back(found->second);
        m_timers.erase(found);
    }
}

RunLoop::PerformId RunLoop::performAfterDelay(double delay, Callback callback, void const* target)
{
    // NaN compares false with everything and would upset the order of the queue, so it counts as
    // no delay.
    if (delay < 0 || std::isnan(delay))
        delay = 0;
    PerformId id = m_nextId++;
    Key key { now() + delay, m_nextSequence++ };
    Item item;
    item.id = id;
    item.perform = Perform { std::move(callback), target };
    m_queue.emplace(key, std::move(item));
    m_keysById[id] = key;
    return id;
}

// Gives false for a perform that has run or is running, since its id is erased before the call,
// and for a timer's id, which comes from the same counter.
bool RunLoop::cancelPerform(PerformId id)
{
    auto it = m_keysById.find(id);
    if (it == m_keysById.end())
        return false;
    auto queued = m_queue.find(it->second);
    if (queued == m_queue.end() || queued->second.isTimer)
        return false;
    // Held until return so that captured objects are destroyed after both containers are updated;
    // their destructors may call back into the loop and would otherwise invalidate the iterators.
    auto callback = std::move(queued->second.perform.callback);
    m_queue.erase(queued);
    m_keysById.erase(it);
    return true;
}

void RunLoop::cancelPerforms(void const* target)
{
    // Null marks performs without a target, which must not be cancelled as a group.
    if (!target)
        return;
    // Collects the callbacks so that none is destroyed during the walk, where a destructor that
    // cancels something could invalidate the iterator.
    std::vector<Callback> dropped;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (!it->second.isTimer && it->second.perform.target == target) {
            dropped.push_back(std::move(it->second.perform.callback));
            m_keysById.erase(it->second.id);
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
}

RunLoop::WatchId RunLoop::watchFd(int fd, short events, std::function<void(int, short)> callback)
{
    WatchId id = m_nextId++;
    m_watches[id] = Watch { fd, events, std::move(callback) };
    return id;
}

// Takes effect at the next poll, because pollFds builds its descriptor list anew each time. An
// unknown id is ignored.
void RunLoop::updateFd(WatchId id, short events)
{
    auto it = m_watches.find(id);
    if (it != m_watches.end())
        it->second.events = events;
}

void RunLoop::unwatchFd(WatchId id)
{
    m_watches.erase(id);
}

// The callback is queued before the wake-up is written, so a loop that wakes finds it. The
// descriptor stays readable until read, so a write made just before the loop goes to sleep still
// ends that sleep.
void RunLoop::performOnMain(Callback callback)
{
    {
        std::lock_guard lock(m_handOverMutex);
        m_handedOver.push_back(std::move(callback));
    }
    uint64_t one = 1;
    [[maybe_unused]] auto written = write(m_wakeFd, &one, sizeof one);
}

void RunLoop::performOnMainAndWait(Callback callback)
{
    // Waiting here on the main thread would block the very loop that has to run the callback, so
    // it is called directly.
    if (isMainThread()) {
        callback();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    performOnMain([callback = std::move(callback), done] {
        callback();
        done->set_value();
    });
    future.wait();
}

bool RunLoop::drainHandedOver()
{
    std::deque<Callback> work;
    {
        std::lock_guard lock(m_handOverMutex);
        // Swapped out so that callbacks run without the lock and may call performOnMain
        // themselves; what they add waits for the next drain.
        work.swap(m_handedOver);
    }
    if (work.empty())
        return false;
    for (auto& callback : work) {
        if (callback)
            callback();
    }
    return true;
}

double RunLoop::nextDeadline() const
{
    // Infinity lets callers compare without a special case: it never shortens a wait and never
    // falls within a target time.
    if (m_queue.empty())
        return INFINITY;
    return m_queue.begin()->first.deadline;
}

bool RunLoop::runDueWork(double limit)
{
    m_deadTimers.clear();
    // Only work scheduled before this turn began runs in it.
    uint64_t turnSequence = m_nextSequence;
    // Keys are copied first because the callbacks below may add and remove queue entries.
    std::vector<std::pair<Key, uint64_t>> due;
    for (auto const& [key, item] : m_queue) {
        if (key.deadline > limit)
            break;
        if (key.sequence < turnSequence)
            due.emplace_back(key, item.id);
    }
    if (due.empty())
        return false;
    for (auto const& [key, id] : due) {
        auto it = m_queue.find(key);
        if (it == m_queue.end() || it->second.id != id)
            continue; // cancelled by earlier work of this turn
        // Taken out of the queue before the call, so the callback can schedule again freely and
        // stays alive in this local item while it runs.
        Item item = std::move(it->second);
        m_queue.erase(it);
        m_keysById.erase(id);
        if (item.isTimer) {
            auto timer = item.timer.lock();
            if (!timer || !timer->m_valid)
                continue;
            ++timer->m_firings;
            if (timer->m_repeats) {
                // Next deadline on the absolute grid; firings missed while the loop was busy are
                // skipped rather than delivered in a burst.
                double current = std::max(now(), key.deadline);
                uint64_t n = timer->m_firings + 1;
                // Multiplying from the start, rather than adding the interval to the last
                // deadline, keeps rounding errors from piling up.
                double next = timer->m_start + double(n) * timer->m_interval;
                if (next <= current && timer->m_interval > 0) {
                    // With start 0 and interval 1, a firing due at 1 but handled at 3.4 gives n =
                    // 3 + 1 = 4: the next deadline is 4, and m_firings becomes 3 as if those at 2
                    // and 3 had happened.
                    n = uint64_t(std::floor((current - timer->m_start) / timer->m_interval)) + 1;
                    next = timer->m_start + double(n) * timer->m_interval;
                    timer->m_firings = n - 1;
                }
                timer->m_fireTime = next;
                // Queued again before the callback runs, so that invalidate() inside it finds the
                // entry and removes it.
                scheduleTimerItem(*timer);
            }
            auto callback = timer->m_callback;
            if (callback)
                callback(*timer);
            if (!timer->m_repeats)
                timer->invalidate();
        } else if (item.perform.callback) {
            item.perform.callback();
        }
    }
    return true;
}

// Waits up to maxWait seconds and calls the watches that are ready. Returns true only if a watch
// callback ran; a wake-up, a timeout or a failed poll gives false.
bool RunLoop::pollFds(double maxWait)
{
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
    fds.push_back(pollfd { m_wakeFd, POLLIN, 0 });
    ids.push_back(0);
    for (auto const& [id, watch] : m_watches) {
        short events = 0;
        if (watch.events & Readable)
            events |= POLLIN;
        if (watch.events & Writable)
            events |= POLLOUT;
        fds.push_back(pollfd { watch.fd, events, 0 });
        ids.push_back(id);
    }
    // ppoll takes the wait to the nanosecond, so a timer is not woken up to a millisecond late.
    timespec timeout { 0, 0 };
    if (maxWait > 0) {
        // The cap keeps an infinite or huge wait within what time_t can hold.
        double wait = std::min(maxWait, 3600.0);
        timeout.tv_sec = time_t(wait);
        // Rounded up so the poll does not end just before a deadline. That can yield a full
        // second: 1.9999999999 becomes 1 s and 1000000000 ns, which ppoll rejects, so it is
        // carried over to 2 s and 0 ns.
        timeout.tv_nsec = long(std::ceil((wait - double(timeout.tv_sec)) * 1e9));
        if (timeout.tv_nsec >= 1000000000L) {
            timeout.tv_sec += 1;
            timeout.tv_nsec -= 1000000000L;
        }
    }
    // The kernel lets a poll's own timeout run late by a share of its length (0.1%, 0.5% for a
    // process of lowered priority: 1 to 5 ms for a timer a second away). A timer file descriptor
    // armed for the same wait expires on time, so the wait ends when it should.
    size_t watched = 1;
    // A zero time would disarm the timer descriptor, so a poll without a wait leaves it out. If
    // arming fails, ppoll's own timeout still ends the wait.
    if (m_waitFd >= 0 && (timeout.tv_sec > 0 || timeout.tv_nsec > 0)) {
        itimerspec wait {};
        wait.it_value = timeout;
        if (timerfd_settime(m_waitFd, 0, &wait, nullptr) == 0) {
            fds.insert(fds.begin() + 1, pollfd { m_waitFd, POLLIN, 0 });
            // Both vectors must stay parallel; watched is the index where the caller's watches
            // begin.
            ids.insert(ids.begin() + 1, 0);
            watched = 2;
        }
    }
    int ready = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
    if (ready <= 0)
        return false;
    bool ran = false;
    if (fds[0].revents & POLLIN) {
        uint64_t value;
        [[maybe_unused]] auto r = read(m_wakeFd, &value, sizeof value);
    }
    if (watched == 2 && (fds[1].revents & POLLIN)) {
        uint64_t expirations;
        [[maybe_unused]] auto r = read(m_waitFd, &expirations, sizeof expirations);
    }
    for (size_t i = watched; i < fds.size(); ++i) {
        if (!fds[i].revents)
            continue;
        // An earlier callback of this same poll may have removed the watch.
        auto it = m_watches.find(ids[i]);
        if (it == m_watches.end())
            continue;
        short revents = 0;
        if (fds[i].revents & POLLIN)
            revents |= Readable;
        if (fds[i].revents & POLLOUT)
            revents |= Writable;
        // The kernel reports these conditions whether asked for or not, so even a watch with no
        // events set can receive Error.
        if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL))
            revents |= Error;
        // Copied because the callback may unwatch itself, which destroys the stored one.
        auto callback = it->second.callback;
        callback(fds[i].fd, revents);
        ran = true;
    }
    return ran;
}

// With maxWait 1 and a timer due in 0.3 s on a real clock, the poll sleeps 0.3 s and the timer
// fires in this same call.
bool RunLoop::runOnce(double maxWait)
{
    bool ran = drainHandedOver();
    ran = runDueWork(now()) || ran;
    // Once something has run, the poll does not sleep, but still happens, so busy timers cannot
    // starve the descriptors.
    double wait = 0;
    if (!ran) {
        wait = maxWait;
        // Sleeping does not move a virtual clock, so its deadlines do not shorten the wait.
        if (!isVirtual()) {
            double untilNext = nextDeadline() - now();
            if (untilNext < wait)
                wait = std::max(0.0, untilNext);
        }
    }
    bool polled = pollFds(wait);
    if (polled)
        ran = true;
    // Work that fell due or was handed over during the sleep runs now instead of waiting for the
    // next call.
    if (wait > 0) {
        ran = drainHandedOver() || ran;
        ran = runDueWork(now()) || ran;
    }
    return ran;
}

void RunLoop::run()
{
    // A stop requested before run() is discarded; one made during a turn takes effect when that
    // turn ends.
    m_stopRequested = false;
    while (!m_stopRequested)
        runOnce(1.0);
    m_stopRequested = false;
}

// The timeout is real time even on a virtual clock. It is checked after a turn, so a false
// predicate gets at least one turn even with a timeout of 0, and the predicate has the last word
// when time is up.
bool RunLoop::runUntil(std::function<bool()> const& predicate, double timeout)
{
    auto start = std::chrono::steady_clock::now();
    while (!predicate()) {
        runOnce(0.02);
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > timeout)
            return predicate();
    }
    return true;
}

void RunLoop::drain()
{
    drainUpTo(std::nullopt);
}

// Repeats turns without sleeping until one finds nothing to do. Without a limit, the clock is read
// afresh each turn, so work that falls due meanwhile is included.
void RunLoop::drainUpTo(std::optional<double> limit)
{
    // A bound keeps a perform that keeps rescheduling itself from hanging a test.
    for (int turns = 0; turns < 100000; ++turns) {
        bool ran = drainHandedOver();
        ran = runDueWork(limit.value_or(now())) || ran;
        ran = pollFds(0) || ran;
        if (!ran)
            return;
    }
}

void RunLoop::advance(double seconds, double wakeLateness)
{
    auto* clock = dynamic_cast<VirtualClock*>(m_clock.get());
    // Real time cannot be moved, so only what is ready now runs.
    if (!clock) {
        drain();
        return;
    }
    // With a wake lateness the loop sees work only that long after its deadline: each timer firing
    // and each perform, even one for the next turn, waits for a wake-up of its own.
    double late = std::max(0.0, wakeLateness);
    auto seen = [&] { return late > 0 ? std::optional<double>(clock->now() - late) : std::nullopt; };
    double target = clock->now() + seconds;
    drainUpTo(seen());
    while (true) {
        double next = nextDeadline();
        // From 10 to 11 with a lateness of 0.1, a timer due at 10.5 runs with the clock at 10.6;
        // one due at 10.95 would need 11.05 and stays queued. An empty queue gives infinity and
        // ends the loop.
        if (!(next + late <= target))
            break;
        // Overdue work runs at the present time; the clock is not turned back to its deadline.
        if (next + late > clock->now())
            clock->set(next + late);
        // The deadline itself is the limit, so rounding in adding and taking off the lateness
        // cannot leave it unrun.
        drainUpTo(late > 0 ? std::optional<double>(std::max(next, clock->now() - late)) : std::nullopt);
    }
    // Lands on the target even if the last deadline fell short of it, so successive calls add up
    // to the full time.
    clock->set(target);
    drainUpTo(seen());
}

// Includes a timer whose callback is running, as it leaves m_timers only when invalidated.
size_t RunLoop::pendingTimerCount() const
{
    return m_timers.size();
}

// Counts queued performs, due or not; callbacks waiting from performOnMain are not among them.
size_t RunLoop::pendingPerformCount() const
{
    size_t count = 0;
    for (auto const& [key, item] : m_queue) {
        if (!item.isTimer)
            ++count;
    }
    return count;
}

}
