#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Net {

class DesktopNetworkMonitor;

// The network reachability monitor of the internet connection. In the application it follows the
// desktop's network state (GIO's network monitor, read on a thread of its own and delivered on the
// main run loop): no network is NotReachable, a metered connection is ReachableViaWWAN, any other
// is ReachableViaWiFi. Until the desktop has answered, and in processes that never ask it (the
// tests), the status is ReachableViaWiFi. A status set by hand (setStatus, or the setting
// "NetworkStatusOverride" at start) replaces the desktop's readings for the rest of the run. Every
// change posts "NetworkReachabilityChangedNotification" with the monitor as sender.
//
// The status may be read on any thread; everything else is main-thread work.
class Reachability {
public:
    enum Status { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    static Reachability& shared();
    static constexpr char const* ChangedNotification = "NetworkReachabilityChangedNotification";
    // "none", "cellular" or "wifi" (or 0, 1, 2): the status for the whole run, whatever the desktop says.
    static constexpr char const* OverrideSetting = "NetworkStatusOverride";

    ~Reachability();
    Reachability(Reachability const&) = delete;
    Reachability& operator=(Reachability const&) = delete;

    Status currentReachabilityStatus() const { return m_status.load(std::memory_order_acquire); }
    // The status by hand: from now on the desktop's readings are ignored.
    void setStatus(Status status);

    // Starts following the desktop, unless the override setting names a status (which is then set).
    // Returns at once: the desktop's first answer comes a moment later on the run loop. A headless
    // run that must act on it from its first step waits for it with waitForDesktop().
    void startDesktopMonitor();
    // Blocks for the desktop's first answer (at most `seconds`) and takes it; false when none came.
    bool waitForDesktop(double seconds);
    // Blocks until the desktop's first answer, however long a busy machine takes to give it, and
    // takes it; false only when the desktop is not followed.
    bool waitForDesktop();
    // Stops following the desktop; the status stays as it was. Also done at exit.
    void stopDesktopMonitor();
    bool followsDesktop() const { return m_followsDesktop.load(std::memory_order_acquire); }
    // A reading of the desktop's monitor; ignored unless the monitor follows the desktop.
    void desktopReading(bool networkAvailable, bool networkMetered);

    // Whether fetching from the address needs no network: a file:// address always; a server on
    // the loopback (localhost, 127.0.0.0/8, [::1]) while the status is the desktop's, whose "no
    // network" means that no route leads off this machine. A status set by hand holds for every
    // address that is not a file.
    bool isOnThisMachine(std::string const& url) const;
    // Whether a transfer from the address can be tried now.
    bool canReach(std::string const& url) const { return isOnThisMachine(url) || currentReachabilityStatus() != NotReachable; }

    static Status statusForReading(bool networkAvailable, bool networkMetered);
    // The status an override text names; nothing for an empty or unknown text.
    static std::optional<Status> parseStatus(std::string_view text);
    // Whether the URL's host is a loopback name or address.
    static bool isLoopbackURL(std::string const& url);

private:
    Reachability() = default;
    // Sets the status and posts the notification when it changed.
    void apply(Status status);

    std::atomic<Status> m_status { ReachableViaWiFi };
    std::atomic<bool> m_followsDesktop { false };
    std::unique_ptr<DesktopNetworkMonitor> m_desktop;
};

}
