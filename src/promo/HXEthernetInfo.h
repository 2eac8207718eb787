#pragma once

#include <optional>
#include <string>

// Holder of the device's hardware address. No hardware address is ever read: it stays empty.
class HXEthernetInfo {
public:
    static HXEthernetInfo& ethernetInfo();
    std::optional<std::string> const& mac() const { return m_mac; }
    std::optional<std::string> getMacAddress() const { return std::nullopt; }

private:
    HXEthernetInfo() = default;
    std::optional<std::string> m_mac;
};
