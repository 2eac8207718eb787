#include <HXAdvertService.h>
#include <HXAlertsInfo.h>
#include <PromoSupport.h>

#include <cstddef>
#include <cstdint>
#include <strings.h>
#include <string_view>

// The cross-promotion answers the application reads: identifier answers, advert blocks, message
// bodies and the links they carry. Whatever comes, an advert that passes names a plain folder and
// its link resolves to a web address or to nothing; a link relative to the service stays on its host.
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
            // The service's own links: a relative one never leaves the service's host.
            for (auto const* key : { "yesbuttonlink", "image_icon", "image_landscape", "image_portraite" }) {
                auto text = advert.get(key).toString();
                auto joined = PromoSupport::serviceLink("http://promo.example/promo", text);
                if (!joined)
                    continue;
                bool absolute = text.size() >= 5 && (strncasecmp(text.c_str(), "http:", 5) == 0 || strncasecmp(text.c_str(), "https:", 6) == 0);
                if (!PromoSupport::isWebURL(*joined) || (!absolute && !joined->starts_with("http://promo.example/")))
                    __builtin_trap();
            }
        }
    }
    (void)HXAlertsInfo::infoWithText(std::string(body));
    return 0;
}
