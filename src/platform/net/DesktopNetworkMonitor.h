#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace Net {

// The desktop's network state through GIO's network monitor (netlink on Linux: whether a route
// leads off this machine, and whether the connection is metered). GIO reports on a GLib main
// context; the monitor runs one on a thread of its own, so nothing here costs the window's thread
// anything, and hands every reading (the first one as soon as GIO has made its monitor) to the
// main run loop. Stopped and joined when destroyed.
class DesktopNetworkMonitor {
public:
    struct Reading {
        bool available { true };
        bool metered { false };
    };
    using Callback = std::function<void(Reading)>;

    // `onReading` runs on the main run loop.
    explicit DesktopNetworkMonitor(Callback onReading);
    ~DesktopNetworkMonitor();
    DesktopNetworkMonitor(DesktopNetworkMonitor const&) = delete;
    DesktopNetworkMonitor& operator=(DesktopNetworkMonitor const&) = delete;

    // Blocks until the first reading was made, at most `seconds`; the reading, or nothing.
    std::optional<Reading> waitForFirstReading(double seconds);
    // Until the first reading: GIO's monitor always gives one (its own calls to a desktop service
    // end with that service's answer or its error).
    Reading waitForFirstReading();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}
