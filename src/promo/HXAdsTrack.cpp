/*
 * Asks the services server whether reports are wanted for this application and, if so, posts one
 * with application, device, language and install details. track() is the entry point and does
 * everything on a worker, as the requests block: checkState() puts the question and calls
 * trackApp() on a yes. Failures end quietly, apart from a log line when the server's answer
 * rejects the report.
 */
#include "HXAdsTrack.h"

#include "PromoSupport.h"

#include <foundation/Bundle.h>
#include <foundation/DateSource.h>
#include <foundation/DeviceInfo.h>
#include <foundation/Json.h>
#include <foundation/Locale.h>
#include <foundation/Log.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/UserDefaults.h>

#include <cmath>

void HXAdsTrack::track()
{
    PromoSupport::startWorker([] {
        HXAdsTrack tracker;
        tracker.checkState();
        // The tracker ends on the main thread, after the worker's last use of it.
        Foundation::RunLoop::main().performOnMainAndWait([] { });
    });
}

std::string HXAdsTrack::baseAddress()
{
    return PromoSupport::trimmedBase(Foundation::Settings::string("ServicesServerBaseURL"));
}

// Both conditions must hold: {"status":200,"enabled":true} is a yes, while the same answer without
// "enabled" is a no.
bool HXAdsTrack::isEnabledAnswer(std::string_view body)
{
    auto parsed = Foundation::Json::parse(body);
    if (!parsed || !parsed->isDictionary())
        return false;
    auto const& status = parsed->asDictionary().get("status");
    auto const& enabled = parsed->asDictionary().get("enabled");
    return status.isNumber() && status.toInt() == 200 && !enabled.isNull() && enabled.toBool();
}

// Not the opposite of isEnabledAnswer(): a body that is no JSON dictionary does not count as a
// failure, but a dictionary without a status does, as does {"status":500}.
bool HXAdsTrack::isFailedReportAnswer(std::string_view body)
{
    auto parsed = Foundation::Json::parse(body);
    if (!parsed || !parsed->isDictionary())
        return false;
    auto const& status = parsed->asDictionary().get("status");
    return status.isNull() || status.toInt() != 200;
}

// Blocks during the requests. True means that a report was attempted, not that the server accepted
// it.
bool HXAdsTrack::checkState()
{
    auto base = baseAddress();
    if (base.empty())
        return false;
    auto identifier = Foundation::Bundle::infoDictionary().get("CFBundleIdentifier").toString();
    auto answer = PromoSupport::load(base + "/track/state.php?app_id=" + Net::percentEscape(identifier));
    if (!answer.body || !isEnabledAnswer(*answer.body))
        return false;
    trackApp();
    return true;
}

// Relies on checkState() having found a base address; it does not test for an empty one itself.
void HXAdsTrack::trackApp()
{
    // Sent whatever its status; only the answer's body is judged.
    auto answer = PromoSupport::load(baseAddress() + "/track/track.php", PromoSupport::kMaxAnswerBytes, "POST",
        createQueryStringFromDict(genericParameters()));
    if (answer.body && isFailedReportAnswer(*answer.body))
        Foundation::Log::write("track error");
}

std::string HXAdsTrack::createQueryStringFromDict(Net::FormFields const& fields)
{
    return Net::formEncode(fields);
}

// The value comes from the install identifier; no network hardware is read.
std::string HXAdsTrack::getMACAddress()
{
    return PromoSupport::installIdentifierDigits();
}

// Gathers the fields afresh for each report. The language falls back to the locale's when the
// user's list is empty, and the time is cut to whole seconds, so 12.9 is sent as 12.
Net::FormFields HXAdsTrack::genericParameters()
{
    auto info = Foundation::Bundle::infoDictionary();
    auto languages = Foundation::UserDefaults::standard().preferredLanguages();
    auto seconds = static_cast<int64_t>(std::floor(Foundation::DateSource::now().seconds));
    return {
        { "app_id", info.get("CFBundleIdentifier").toString() },
        { "app_version", info.get("CFBundleVersion").toString() },
        { "open_udid", PromoSupport::installIdentifier() },
        { "mac_id", getMACAddress() },
        { "device_type", Foundation::DeviceInfo::model() },
        { "os_name", Foundation::DeviceInfo::systemName() },
        { "os_version", Foundation::DeviceInfo::systemVersion() },
        { "country_code", Foundation::Locale::countryCode() },
        { "device_language", languages.empty() ? Foundation::Locale::languageCode() : languages.front() },
        { "timestamp", std::to_string(seconds) },
        { "version", "2" },
    };
}
