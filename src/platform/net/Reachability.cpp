/*
 * Keeps one process-wide network status and decides whether a URL can be fetched without a
 * network. Desktop readings arrive through the monitor's callback or a blocking wait, and both go
 * through desktopReading, which drops them unless the desktop is being followed. Readings and
 * statuses set by hand end in apply, which stores the value and notifies observers. The URL checks
 * work on text alone and look up no host name.
 */
#include "Reachability.h"

#include "DesktopNetworkMonitor.h"
#include "URL.h"

#include <foundation/NotificationCenter.h>
#include <foundation/Settings.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace Net {

Reachability& Reachability::shared()
{
    static Reachability s_reachability;
    return s_reachability;
}

Reachability::~Reachability()
{
    stopDesktopMonitor();
}

void Reachability::apply(Status status)
{
    // The exchange stores and compares in one step, so a repeated status posts nothing, and
    // observers that read the status already see the new one.
    if (m_status.exchange(status, std::memory_order_acq_rel) == status)
        return;
    Foundation::NotificationCenter::defaultCenter().post(ChangedNotification, this);
}

void Reachability::setStatus(Status status)
{
    // Following ends first, so a desktop reading that arrives later cannot overwrite the status
    // set here.
    stopDesktopMonitor();
    apply(status);
}

void Reachability::startDesktopMonitor()
{
    // Checked before the running monitor, so an override also ends a monitor that was started
    // earlier.
    if (auto status = parseStatus(Foundation::Settings::string(OverrideSetting))) {
        setStatus(*status);
        return;
    }
    if (m_desktop)
        return;
    // Set before the monitor exists, because desktopReading ignores readings while this is false.
    m_followsDesktop = true;
    m_desktop = std::make_unique<DesktopNetworkMonitor>([](DesktopNetworkMonitor::Reading reading) {
        Reachability::shared().desktopReading(reading.available, reading.metered);
    });
}

bool Reachability::waitForDesktop(double seconds)
{
    if (!m_desktop)
        return false;
    auto reading = m_desktop->waitForFirstReading(seconds);
    if (!reading)
        return false;
    desktopReading(reading->available, reading->metered);
    return true;
}

bool Reachability::waitForDesktop()
{
    if (!m_desktop)
        return false;
    auto reading = m_desktop->waitForFirstReading();
    desktopReading(reading.available, reading.metered);
    return true;
}

void Reachability::stopDesktopMonitor()
{
    // Cleared before the monitor is destroyed, so a reading delivered during its teardown is
    // ignored.
    m_followsDesktop = false;
    m_desktop.reset();
}

void Reachability::desktopReading(bool networkAvailable, bool networkMetered)
{
    if (followsDesktop())
        apply(statusForReading(networkAvailable, networkMetered));
}

Reachability::Status Reachability::statusForReading(bool networkAvailable, bool networkMetered)
{
    if (!networkAvailable)
        return NotReachable;
    return networkMetered ? ReachableViaWWAN : ReachableViaWiFi;
}

std::optional<Reachability::Status> Reachability::parseStatus(std::string_view text)
{
    std::string lower;
    for (char c : text)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "none" || lower == "0")
        return NotReachable;
    if (lower == "cellular" || lower == "1")
        return ReachableViaWWAN;
    if (lower == "wifi" || lower == "2")
        return ReachableViaWiFi;
    return std::nullopt;
}

bool Reachability::isLoopbackURL(std::string const& url)
{
    std::string scheme = URL::schemeOf(url);
    if (scheme.empty() || url.compare(scheme.size(), 3, "://") != 0)
        return false;
    size_t start = scheme.size() + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The host follows any user part; a port follows the host (an IPv6 host is bracketed).
    if (auto at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    std::string host;
    if (!authority.empty() && authority[0] == '[') {
        auto close = authority.find(']');
        if (close == std::string::npos)
            return false;
        host = authority.substr(1, close - 1);
        in6_addr address {};
        return inet_pton(AF_INET6, host.c_str(), &address) == 1 && IN6_IS_ADDR_LOOPBACK(&address);
    }
    host = authority.substr(0, authority.find(':'));
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (host == "localhost" || host == "localhost.")
        return true;
    in_addr address {};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

bool Reachability::isOnThisMachine(std::string const& url) const
{
    if (URL::schemeOf(url) == "file")
        return true;
    return followsDesktop() && isLoopbackURL(url);
}

}
