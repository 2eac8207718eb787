#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Foundation {

// Monotonic time in seconds. The application runs on the real clock; tests install a VirtualClock
// and move it with RunLoop::advance, so that timers fire without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    virtual bool isVirtual() const { return false; }
};

class RealClock final : public Clock {
public:
    double now() const override;
};

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double start = 1000.0) : m_now(start) { }
    double now() const override { return m_now; }
    bool isVirtual() const override { return true; }
    void set(double t) { m_now = t; }

private:
    double m_now;
};

class RunLoop;

// A timer on the main run loop. Repeating timers fire against absolute deadlines
// (start + n x interval), so lateness of one firing never shifts the next ones.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    void invalidate();
    bool isValid() const { return m_valid; }
    double interval() const { return m_interval; }
    bool repeats() const { return m_repeats; }
    // Run loop time of the next firing.
    double fireTime() const { return m_fireTime; }
    // Fires now (on the caller's turn) without changing the schedule; a non-repeating timer is
    // invalidated afterwards.
    void fire();

private:
    friend class RunLoop;
    Timer(RunLoop& loop, double interval, bool repeats, Callback callback);

    RunLoop* m_loop { nullptr };
    double m_interval { 0 };
    bool m_repeats { false };
    bool m_valid { true };
    double m_start { 0 };
    uint64_t m_firings { 0 };
    double m_fireTime { 0 };
    uint64_t m_id { 0 };
    Callback m_callback;
};

// The main run loop: timers, delayed performs, file-descriptor watches, and work handed over from
// worker threads. Work scheduled during a turn never runs in that same turn; due work runs in the
// order of its deadline and, for equal deadlines, in the order it was scheduled.
class RunLoop {
public:
    using Callback = std::function<void()>;
    using PerformId = uint64_t;
    using WatchId = uint64_t;

    enum FdEvents : short { Readable = 1, Writable = 2, Error = 4 };

    static RunLoop& main();
    // Drops every pending timer, perform and watch, installs the given clock (a RealClock when
    // null) and makes the calling thread the main thread. Tests call it in their set-up.
    static void resetMain(std::shared_ptr<Clock> clock = nullptr);

    ~RunLoop();

    Clock const& clock() const { return *m_clock; }
    double now() const { return m_clock->now(); }
    bool isVirtual() const { return m_clock->isVirtual(); }
    bool isMainThread() const { return std::this_thread::get_id() == m_mainThread; }

    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, Timer::Callback callback);
    // The same, with its deadlines counted from `start` (run loop time, at most now) instead of now,
    // so a timer that takes over from another keeps that one's beat.
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, Timer::Callback callback, double start);

    // Runs the callback on a later turn, after at least `delay` seconds. A target lets a group of
    // performs be withdrawn together, as cancelling the previous perform requests of an object does.
    PerformId performAfterDelay(double delay, Callback callback, void const* target = nullptr);
    PerformId performLater(Callback callback, void const* target = nullptr) { return performAfterDelay(0, std::move(callback), target); }
    bool cancelPerform(PerformId id);
    void cancelPerforms(void const* target);

    WatchId watchFd(int fd, short events, std::function<void(int fd, short revents)> callback);
    void updateFd(WatchId id, short events);
    void unwatchFd(WatchId id);

    // Thread-safe: hand work to the main thread. The AndWait form blocks the worker until the work
    // has run (it runs at once when called on the main thread).
    void performOnMain(Callback callback);
    void performOnMainAndWait(Callback callback);

    // One turn: runs the work due now (and handed-over work), waiting up to maxWait seconds of real
    // time for file descriptors or handed-over work when nothing is due. Returns whether anything ran.
    bool runOnce(double maxWait = 0);
    // Runs turns until stop() or until the predicate holds; gives up after timeout seconds of
    // run-loop time (returns false then).
    void run();
    void stop() { m_stopRequested = true; }
    bool runUntil(std::function<bool()> const& predicate, double timeout = 10.0);

    // Virtual clock only: moves time forward by `seconds`, firing every timer and perform that falls
    // due, each at its own deadline and in order. Work with delay 0 runs as well. A wake lateness
    // makes each wake-up come that long after the deadline it is for, as a busy machine's does.
    void advance(double seconds, double wakeLateness = 0);
    // Runs every turn whose work is already due, without moving the clock.
    void drain();

    size_t pendingTimerCount() const;
    size_t pendingPerformCount() const;

private:
    RunLoop(std::shared_ptr<Clock> clock);
    friend class Timer;

    struct Perform {
        Callback callback;
        void const* target { nullptr };
    };

    struct Key {
        double deadline;
        uint64_t sequence;
        bool operator<(Key const& other) const
        {
            if (deadline != other.deadline)
                return deadline < other.deadline;
            return sequence < other.sequence;
        }
    };

    struct Item {
        uint64_t id { 0 };
        bool isTimer { false };
        std::weak_ptr<Timer> timer;
        Perform perform;
    };

    struct Watch {
        int fd;
        short events;
        std::function<void(int, short)> callback;
    };

    void scheduleTimerItem(Timer& timer);
    void unscheduleTimer(Timer& timer);
    double nextDeadline() const;
    bool runDueWork(double limit);
    // Turns until nothing more runs; only work due by `limit` (now when none) runs.
    void drainUpTo(std::optional<double> limit);
    bool drainHandedOver();
    bool pollFds(double maxWait);

    std::shared_ptr<Clock> m_clock;
    std::thread::id m_mainThread;
    std::map<Key, Item> m_queue;
    std::map<uint64_t, Key> m_keysById;
    std::map<uint64_t, std::shared_ptr<Timer>> m_timers;
    std::map<WatchId, Watch> m_watches;
    std::vector<std::shared_ptr<Timer>> m_deadTimers;
    uint64_t m_nextSequence { 1 };
    uint64_t m_nextId { 1 };
    bool m_stopRequested { false };

    std::mutex m_handOverMutex;
    std::deque<Callback> m_handedOver;
    int m_wakeFd { -1 };
    int m_waitFd { -1 };
};

}
