#include "DesktopNetworkMonitor.h"

#include <foundation/RunLoop.h>

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Net {

struct DesktopNetworkMonitor::State {
    Callback onReading;
    std::atomic<bool> stopping { false };
    std::mutex mutex;
    std::condition_variable firstReadingMade;
    std::optional<Reading> firstReading;
    std::thread thread;
};

namespace {

// GIO makes its monitor once per process and reports on the context that was the thread's default
// when it was made, so every monitor thread of the process iterates this one context.
GMainContext* monitorContext()
{
    static GMainContext* s_context = g_main_context_new();
    return s_context;
}

DesktopNetworkMonitor::Reading readingOf(GNetworkMonitor* monitor)
{
    return { g_network_monitor_get_network_available(monitor) != FALSE, g_network_monitor_get_network_metered(monitor) != FALSE };
}

void deliver(std::shared_ptr<DesktopNetworkMonitor::State> const& state, DesktopNetworkMonitor::Reading reading)
{
    Foundation::RunLoop::main().performOnMain([state, reading] {
        if (!state->stopping && state->onReading)
            state->onReading(reading);
    });
}

struct Handlers {
    std::shared_ptr<DesktopNetworkMonitor::State> state;
};

void networkChanged(GNetworkMonitor* monitor, gboolean, gpointer data)
{
    deliver(static_cast<Handlers*>(data)->state, readingOf(monitor));
}

void meteredChanged(GObject* monitor, GParamSpec*, gpointer data)
{
    deliver(static_cast<Handlers*>(data)->state, readingOf(G_NETWORK_MONITOR(monitor)));
}

void run(std::shared_ptr<DesktopNetworkMonitor::State> state)
{
    GMainContext* context = monitorContext();
    g_main_context_push_thread_default(context);
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    auto first = readingOf(monitor);
    // Handed to the run loop before the waiters wake, so that what they do next on the loop comes
    // after it.
    deliver(state, first);
    {
        std::lock_guard lock(state->mutex);
        state->firstReading = first;
    }
    state->firstReadingMade.notify_all();

    Handlers handlers { state };
    gulong changed = g_signal_connect(monitor, "network-changed", G_CALLBACK(networkChanged), &handlers);
    gulong metered = g_signal_connect(monitor, "notify::network-metered", G_CALLBACK(meteredChanged), &handlers);
    // A stop wakes the context, so a wait that began just before it still ends.
    while (!state->stopping.load())
        g_main_context_iteration(context, TRUE);
    g_signal_handler_disconnect(monitor, changed);
    g_signal_handler_disconnect(monitor, metered);
    g_main_context_pop_thread_default(context);
}

}

DesktopNetworkMonitor::DesktopNetworkMonitor(Callback onReading)
    : m_state(std::make_shared<State>())
{
    m_state->onReading = std::move(onReading);
    // Both are made here, on the main thread, before the monitor thread can reach for them.
    monitorContext();
    Foundation::RunLoop::main();
    m_state->thread = std::thread(run, m_state);
}

DesktopNetworkMonitor::~DesktopNetworkMonitor()
{
    m_state->stopping = true;
    g_main_context_wakeup(monitorContext());
    if (m_state->thread.joinable())
        m_state->thread.join();
}

std::optional<DesktopNetworkMonitor::Reading> DesktopNetworkMonitor::waitForFirstReading(double seconds)
{
    std::unique_lock lock(m_state->mutex);
    m_state->firstReadingMade.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_state->firstReading.has_value(); });
    return m_state->firstReading;
}

DesktopNetworkMonitor::Reading DesktopNetworkMonitor::waitForFirstReading()
{
    std::unique_lock lock(m_state->mutex);
    m_state->firstReadingMade.wait(lock, [this] { return m_state->firstReading.has_value(); });
    return *m_state->firstReading;
}

}
