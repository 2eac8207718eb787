/*
 * Checks the pure link and text helpers of the promotion code, with no server or home folder.
 * Links take two routes: webLink resolves against a base address as a browser does, while
 * serviceLink appends a relative link to the service address as text. Both let only http and https
 * through and give an empty optional otherwise. The shared URL opener is the one piece of state,
 * and it is emptied before each case that opens something.
 */
#include "PromoTestSupport.h"

#include <HXBannerView.h>

using namespace PromoTest;

TEST(PromoLinks, OnlyHttpAndHttpsOpen)
{
    std::string base = "http://promo.example/";
    struct Case {
        char const* link;
        std::optional<std::string> opened;
    };
    // The scheme decides, so "http" elsewhere in the text does not help a link. A link starting
    // with two slashes takes the scheme of the base but its own host, and a line break makes the
    // whole link invalid.
    for (auto const& c : std::vector<Case> {
             { "javascript:alert(1)//http", std::nullopt },
             { "JavaScript:open('http://x')", std::nullopt },
             { "file:///etc/passwd", std::nullopt },
             { "data:text/html,http", std::nullopt },
             { "//evil.example/app", "http://evil.example/app" },
             { "@host/app", "http://promo.example/@host/app" },
             { "apps/12?from=zelvo", "http://promo.example/apps/12?from=zelvo" },
             { "/apps/12", "http://promo.example/apps/12" },
             { "https://store.example/app/12", "https://store.example/app/12" },
             { "http://a\nb", std::nullopt },
         }) {
        // The opener is shared, so addresses from the previous case would add to the count below.
        Net::URLOpener::shared().clearOpenedURLs();
        auto link = PromoSupport::webLink(base, c.link);
        EXPECT_EQ(link, c.opened) << c.link;
        // Whatever a caller hands on, only a web address leaves the application.
        PromoSupport::openWebURL(PromoSupport::resolveLink(base, c.link).value_or(c.link));
        auto opened = Net::URLOpener::shared().openedURLs();
        // When a link does not resolve, the raw text is handed to openWebURL, which then has to
        // refuse it by itself.
        EXPECT_EQ(opened.size(), c.opened ? 1u : 0u) << c.link;
    }
    // Without a base a relative link opens nothing.
    EXPECT_FALSE(PromoSupport::webLink("", "apps/12"));
}

TEST(PromoLinks, AbsoluteLinksNeedNoBase)
{
    // An empty service address makes the base "" or "/", neither of which parses.
    for (std::string base : { "", "/", "not a base" }) {
        // A full address has to pass before the base is parsed; otherwise an empty service setting
        // would disable these links too.
        EXPECT_EQ(PromoSupport::webLink(base, "https://store.example/app/12"), "https://store.example/app/12") << base;
        EXPECT_EQ(PromoSupport::webLink(base, "http://store.example/a?b=1"), "http://store.example/a?b=1") << base;
        EXPECT_FALSE(PromoSupport::webLink(base, "apps/12")) << base;
        EXPECT_FALSE(PromoSupport::webLink(base, "/apps/12")) << base;
        // This form lacks only the scheme, which it would take from the base, so without a valid
        // base it gives nothing.
        EXPECT_FALSE(PromoSupport::webLink(base, "//evil.example/app")) << base;
        EXPECT_FALSE(PromoSupport::webLink(base, "javascript:alert(1)//http")) << base;
    }
}

// Unlike webLink, where "/apps/12" starts at the root of the host, serviceLink keeps the path of
// the address: "/promo" and "/go/7" give "/promo/go/7".
TEST(PromoLinks, ServiceLinksFollowTheServiceAddressDirectly)
{
    struct Case {
        char const* address;
        char const* link;
        std::optional<std::string> joined;
    };
    // Exactly one slash is put between the parts if neither brings one, and a link starting with
    // "?" gets none. That slash also ends the host name: without it ".evil.example/app" would
    // lengthen the host, and "@evil.example/app" would turn the service's host into a user name.
    // The address "/" names no host and counts as no address.
    for (auto const& c : std::vector<Case> {
             { "http://promo.example/promo", "/go/7", "http://promo.example/promo/go/7" },
             { "http://promo.example/promo/", "/go/7", "http://promo.example/promo/go/7" },
             { "http://promo.example:8080/a/b", "img/icon.png", "http://promo.example:8080/a/b/img/icon.png" },
             { "http://promo.example/promo", "?item=1", "http://promo.example/promo?item=1" },
             { "http://promo.example", "/go/7", "http://promo.example/go/7" },
             // Nothing a link holds moves it off the service's host.
             { "http://promo.example/promo", "//evil.example/app", "http://promo.example/promo//evil.example/app" },
             { "http://promo.example", "@evil.example/app", "http://promo.example/@evil.example/app" },
             { "http://promo.example", ".evil.example/app", "http://promo.example/.evil.example/app" },
             // Absolute links stand as they are; only http and https pass.
             { "http://promo.example/promo", "https://store.example/app/12", "https://store.example/app/12" },
             { "", "https://store.example/app/12", "https://store.example/app/12" },
             { "http://promo.example/promo", "javascript:alert(1)//http", std::nullopt },
             { "http://promo.example/promo", "file:///etc/passwd", std::nullopt },
             { "http://promo.example/promo", "/go\n7", std::nullopt },
             // A relative link needs an address.
             { "", "/go/7", std::nullopt },
             { "/", "go/7", std::nullopt },
         })
        EXPECT_EQ(PromoSupport::serviceLink(c.address, c.link), c.joined) << c.address << " " << c.link;
}

TEST(PromoLinks, SafeNamesAndEscapedDescriptions)
{
    // Letters, digits, "-", "_" and "." pass, but a name of only one or two dots means a folder
    // and is refused. The percent sign is refused as well, so an encoded ".." does not get
    // through.
    for (auto [name, safe] : { std::pair { "12", true }, std::pair { "app-1_b.v2", true }, std::pair { "..", false },
             std::pair { ".", false }, std::pair { "../x", false }, std::pair { "a/b", false }, std::pair { "", false },
             std::pair { "a b", false }, std::pair { "%2e%2e", false } })
        EXPECT_EQ(PromoSupport::isSafeName(name), safe) << name;

    // Only the first placeholder is filled and the second stays as it is. The description is
    // escaped before it goes in, so its markup shows as text.
    auto page = HXBannerView::descriptionPage("<p>%@</p><i>%@</i>", "<script>alert('x')</script> & more");
    EXPECT_EQ(page, "<p>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; more</p><i>%@</i>");
}
