/*
 * Runs a two-step exchange over one connection slot: a lookup that yields an IP address, then a
 * report that carries it. The lookup's answer makes finished() store the address and send the
 * report; a successful answer to the report sets a flag in the user defaults.
 * m_currentConnectionType tells finished() which of the two answers it holds. Since start()
 * cancels whatever is running, a new request replaces the old one.
 */
#include "HXOfferMobi.h"

#include "PromoSupport.h"

#include <helpers/Utility.h>

#include <foundation/Json.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/UserDefaults.h>
#include <net/FormEncoding.h>

HXOfferMobi& HXOfferMobi::offerMobi()
{
    static HXOfferMobi instance;
    return instance;
}

void HXOfferMobi::sendRequest()
{
    sendIpRequest();
}

void HXOfferMobi::start(std::string const& url, ConnectionType type)
{
    // Comes before the address check, so even a refused address ends the running request.
    cancel();
    if (!PromoSupport::isWebURL(url))
        return;
    Net::Request request(url);
    request.timeout = 10;
    request.setAnswerDeadline(PromoSupport::kAnswerDeadline);
    m_responseData.clear();
    m_status = 0;
    m_currentConnectionType = type;
    m_connection = std::make_unique<Net::Connection>(request);
    m_connection->onResponse = [this](Net::Response const& response) {
        m_status = response.statusCode;
        // Bytes gathered before this response are dropped, so the body belongs to the latest
        // response.
        m_responseData.clear();
    };
    m_connection->onData = [this](char const* bytes, size_t length) {
        if (m_responseData.size() + length > PromoSupport::kMaxAnswerBytes) {
            // An answer this long is none of ours; dropped on a later turn, outside the callback.
            m_status = 0;
            Foundation::RunLoop::main().performLater([this] { cancel(); });
            return;
        }
        m_responseData.append(bytes, length);
    };
    m_connection->onFinish = [this](std::optional<Net::Error> const& error) {
        // A status of 0, as set for an answer that ran too long, is below 200 and so cannot reach
        // finished().
        if (error || m_status < 200 || m_status >= 300) {
            Foundation::RunLoop::main().performLater([this] { cancel(); });
            return;
        }
        // Put off to a later turn because finished() destroys the connection whose callback is
        // running now.
        Foundation::RunLoop::main().performLater([this] { finished(); });
    };
    m_connection->start();
}

void HXOfferMobi::sendIpRequest()
{
    if (!Utility::isInternetConnectionReachable())
        return;
    start(Foundation::Settings::string("IPLookupURL"), IpLookup);
}

std::string HXOfferMobi::offerRequestAddress() const
{
    // Trailing slashes go first, so that the path added below does not follow a second slash.
    auto base = PromoSupport::trimmedBase(Foundation::Settings::string("AffiliateTrackingURL"));
    auto device = PromoSupport::installIdentifier();
    // An identifier abc gives adv_sub=abc5 and device_id=abc. Without a looked-up address
    // mobile_ip is sent empty.
    return base + "/aff_lm?" + Net::formEncode({ { "offer_id", Foundation::Settings::string("AffiliateOfferID") },
        { "adv_sub", device + "5" }, { "amount", "1" }, { "mobile_ip", m_ipAddress.value_or("") }, { "device_id", device } });
}

void HXOfferMobi::sendOfferMobiRequest()
{
    if (!Utility::isInternetConnectionReachable())
        return;
    start(offerRequestAddress(), OfferReport);
}

void HXOfferMobi::cancel()
{
    if (m_connection)
        m_connection->cancel();
    m_connection = nullptr;
}

std::optional<std::string> HXOfferMobi::ipFromAnswer(std::string_view body)
{
    auto parsed = Foundation::Json::parse(body);
    if (!parsed || !parsed->isDictionary())
        return std::nullopt;
    auto const& result = parsed->asDictionary().get("result");
    if (!result.isDictionary() || !result.asDictionary().get("ip").isString())
        return std::nullopt;
    return result.asDictionary().get("ip").asString();
}

bool HXOfferMobi::isSuccessAnswer(std::string_view body)
{
    auto parsed = Foundation::Json::parse(body);
    // The value must be the string "true"; a JSON boolean fails the isString() test.
    return parsed && parsed->isDictionary() && parsed->asDictionary().get("success").isString()
        && parsed->asDictionary().get("success").asString() == "true";
}

void HXOfferMobi::finished()
{
    // Body and type are taken out first, because sending the report goes through start(), which
    // overwrites both members.
    auto body = std::move(m_responseData);
    int type = m_currentConnectionType;
    cancel();
    if (type == IpLookup) {
        m_ipAddress = ipFromAnswer(body);
        // Without an address the exchange ends here and no report goes out.
        if (m_ipAddress)
            sendOfferMobiRequest();
        return;
    }
    if (isSuccessAnswer(body))
        Foundation::UserDefaults::standard().set(RequestedOfferMobiSuccessfully, true);
}
