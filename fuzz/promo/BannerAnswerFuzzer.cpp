#include <HXAdsNetworkView.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// The banner server's answer: only a dictionary with the status 200 passes, and whatever its
// duration says, a banner stays between 1 second and a day.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view body(reinterpret_cast<char const*>(data), size);
    auto answer = HXAdsNetworkView::parseAnswer(body);
    if (!answer)
        return 0;
    auto const& service = answer->get("service");
    int duration = HXAdsNetworkView::durationFrom(service.isDictionary() ? service.asDictionary().get("duration") : Foundation::Value());
    if (duration < 1 || duration > 24 * 3600)
        __builtin_trap();
    return 0;
}
