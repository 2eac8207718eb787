#include <HXAdsTrack.h>
#include <HXOfferMobi.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// The tracking server's state and report answers and the affiliate lookups.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view body(reinterpret_cast<char const*>(data), size);
    (void)HXAdsTrack::isEnabledAnswer(body);
    (void)HXAdsTrack::isFailedReportAnswer(body);
    (void)HXOfferMobi::ipFromAnswer(body);
    (void)HXOfferMobi::isSuccessAnswer(body);
    return 0;
}
