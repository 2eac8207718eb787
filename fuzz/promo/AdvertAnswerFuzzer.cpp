#include <HXAdvertService.h>
#include <HXAlertsInfo.h>
#include <PromoSupport.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// The cross-promotion answers the application reads: identifier answers, advert blocks, message
// bodies and the links they carry. Whatever comes, an advert that passes names a plain folder and
// its link resolves to a web address or to nothing.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view body(reinterpret_cast<char const*>(data), size);
    if (auto element = HXAdvertService::parseIdentifierAnswer(body))
        (void)element->get("id_ad").toString();
    auto block = HXAdvertService::parseAdvertBlock(body);
    if (auto const* parsed = std::get_if<HXAdvertService::AdvertBlock>(&block)) {
        for (auto const& advert : parsed->adverts) {
            if (!PromoSupport::isSafeName(advert.get("id_ad").toString()))
                __builtin_trap();
            auto link = PromoSupport::webLink("http://promo.example/", advert.get("yesbuttonlink").toString());
            if (link && !PromoSupport::isWebURL(*link))
                __builtin_trap();
        }
    }
    (void)HXAlertsInfo::infoWithText(std::string(body));
    return 0;
}
