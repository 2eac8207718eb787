#pragma once

#include <string>

namespace Net {

// The network reachability monitor. There is no radio to watch on a desktop, so the status is
// settable (tests and the options use it) and starts as Wi-Fi. Every change posts
// "NetworkReachabilityChangedNotification" with the monitor as sender.
class Reachability {
public:
    enum Status { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    static Reachability& shared();
    static constexpr char const* ChangedNotification = "NetworkReachabilityChangedNotification";

    Status currentReachabilityStatus() const { return m_status; }
    void setStatus(Status status);

private:
    Status m_status { ReachableViaWiFi };
};

}
