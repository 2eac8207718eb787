#pragma once

#include <foundation/Value.h>
#include <net/Connection.h>

#include <memory>
#include <optional>
#include <string>

inline constexpr char const* RequestedOfferMobiSuccessfully = "RequestedOfferMobiSuccessfully";

// Reports the install to the affiliate tracking service: first the device's public address from
// the maker's lookup, then the report with that address. The device is named by the per-install
// identifier. One report at a time, on the main run loop.
class HXOfferMobi {
public:
    enum ConnectionType { IpLookup = 0, OfferReport = 1 };
    static HXOfferMobi& offerMobi();

    void sendRequest();
    void sendIpRequest();
    void sendOfferMobiRequest();
    void cancel();

    std::optional<std::string> const& ipAddress() const { return m_ipAddress; }
    int currentConnectionType() const { return m_currentConnectionType; }
    bool isRunning() const { return m_connection && m_connection->isRunning(); }
    std::string offerRequestAddress() const;
    // The "ip" of the lookup answer's "result" dictionary.
    static std::optional<std::string> ipFromAnswer(std::string_view body);
    static bool isSuccessAnswer(std::string_view body);

private:
    HXOfferMobi() = default;
    void start(std::string const& url, ConnectionType type);
    void finished();

    std::unique_ptr<Net::Connection> m_connection;
    std::string m_responseData;
    long m_status { 0 };
    std::optional<std::string> m_ipAddress;
    int m_currentConnectionType { IpLookup };
};
