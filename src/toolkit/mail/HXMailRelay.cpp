/*
 * Builds relay requests from the current settings and judges the relay's answer. The settings are
 * read at each call, so a changed address or password holds from the next request on.
 */
#include "HXMailRelay.h"

#include <foundation/Settings.h>

std::string HXMailRelay::endpointURL(std::string const& endpoint)
{
    std::string base = Foundation::Settings::string(URLSetting);
    // The address may be stored with or without its final slash. An empty one gets none, and the
    // result is then the endpoint alone.
    if (!base.empty() && base.back() != '/')
        base += '/';
    return base + endpoint;
}

std::string HXMailRelay::password()
{
    return Foundation::Settings::string(PasswordSetting);
}

bool HXMailRelay::isSetUp()
{
    return !Foundation::Settings::string(URLSetting).empty();
}

Net::Request HXMailRelay::request(std::string const& endpoint, Net::FormFields const& fields, double timeout)
{
    Net::Request request(endpointURL(endpoint), "POST");
    request.timeout = timeout;
    request.body = Net::formEncode(fields);
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setHeader("Cache-Control", "no-cache");
    request.setHeader("Pragma", "no-cache");
    // However steadily the relay trickles, its answer comes whole within the deadline.
    request.setAnswerDeadline(AnswerDeadline);
    request.maxBodyBytes = MaximumAnswerBytes;
    return request;
}

bool HXMailRelay::isAccepted(long statusCode, std::string const& body)
{
    // The comparison is exact: "ok" followed by a line break counts as a refusal.
    return statusCode >= 200 && statusCode < 300 && body == "ok";
}
