/*
 * Tests how ZelvoAdsNetworkView asks a server for the next banner, reads the answer, stores the
 * pictures and counts down to the next request. Most tests set the server's answer and call
 * request(), which loads and hands over one answer on the test's own thread; next() and the
 * countdown load in the background instead. The pictures are decoded off the window's thread, so
 * checks on what is displayed pump the run loop first. The accepted banner is kept in the user
 * defaults, which the tests read to see whether an answer was stored.
 */
#include "PromoTestSupport.h"

#include <ZelvoAdsNetworkView.h>

#include <ui/Button.h>
#include <ui/Image.h>

using namespace PromoTest;
using Foundation::Dictionary;

namespace {

class BannerTest : public PromoTestBase {
protected:
    void SetUp() override
    {
        PromoTestBase::SetUp();
        // The picture has to be a real one, because the view decodes it and gives the banner its
        // size; 40 by 20 is what a later test expects as the frame.
        auto picture = UI::Image::create(40, 20);
        auto bytes = picture->encoded("png");
        png = std::string(bytes.begin(), bytes.end());
        server.handle("/ads/ads.php", [this](TestSupport::RecordedRequest const&, std::string& body, std::string& type) {
            type = "application/json";
            body = answer;
            return 200;
        });
        server.respond("/banners/port.png", 200, png, "image/png");
        server.respond("/banners/land.png", 200, png, "image/png");
    }

    // One request and its hand-over, on this thread.
    void request(ZelvoAdsNetworkView& view) { view.nextBannerInfoDidLoad(view.loadNextBannerInfo()); }

    std::string png;
    std::string answer;
};

// The duration is pasted into the JSON as it comes, so a caller can pass a number such as 12 or a
// quoted string to test a value of the wrong type.
std::string customAnswer(std::string const& duration, std::string const& extra = {})
{
    return R"({"status":200,"enabled":true,"service":{"name":"custom","duration":)" + duration
        + R"(,"banner-portrait-url":"/banners/port.png","banner-landscape-url":"/banners/land.png","link":"https://apps.example.com/x")"
        + extra + "}}";
}

}

// Only a positive number counts as a duration: 12 is taken, while 0, -5 and a string fall back to
// 30. An answer that is disabled, has another status or has its status as a string is dropped
// whole, so its duration of 12 is ignored as well. The iad answer sets type and duration but
// stores nothing, since only a custom banner has details to keep.
TEST_F(BannerTest, AnswerTable)
{
    struct Case {
        std::string answer;
        int type;
        int duration;
        bool stored;
    };
    for (auto const& c : std::vector<Case> {
             { customAnswer("12"), HXAdsNetworkView::CustomType, 12, true },
             { customAnswer("0"), HXAdsNetworkView::CustomType, 30, true },
             { customAnswer("-5"), HXAdsNetworkView::CustomType, 30, true },
             { customAnswer(R"("x")"), HXAdsNetworkView::CustomType, 30, true },
             { R"({"status":200,"enabled":true,"service":{"name":"iad","duration":45}})", HXAdsNetworkView::IAdType, 45, false },
             { R"({"status":200,"enabled":false,"service":{"name":"custom","duration":12}})", HXAdsNetworkView::CustomType, 30, false },
             { R"({"status":500,"enabled":true,"service":{"name":"custom","duration":12}})", HXAdsNetworkView::CustomType, 30, false },
             { R"({"status":"200","enabled":true,"service":{"name":"custom","duration":12}})", HXAdsNetworkView::CustomType, 30, false },
             { R"([{"status":200}])", HXAdsNetworkView::CustomType, 30, false },
             { "not json", HXAdsNetworkView::CustomType, 30, false },
         }) {
        SCOPED_TRACE(c.answer);
        // What the previous row stored would still be there and make the last column pass or fail
        // for the wrong reason.
        Foundation::UserDefaults::standard().remove(HXAdsNetworkView::customInfoKey());
        answer = c.answer;
        auto view = std::make_shared<ZelvoAdsNetworkView>(UI::Rect { 0, 0, 768, 100 });
        request(*view);
        EXPECT_EQ(view->currentNetworkType(), c.type);
        EXPECT_EQ(view->duration(), c.duration);
        EXPECT_EQ(Foundation::UserDefaults::standard().contains(HXAdsNetworkView::customInfoKey()), c.stored);
        // Networks that do not exist here leave the slot to the custom banner (whose picture is
        // decoded off the window's thread).
        EXPECT_TRUE(pump([&] { return view->bannerView() == view->customBanner(); }));
    }
}

TEST_F(BannerTest, CustomBannerShowsItsPicturesAndAsksAgainAfterItsDuration)
{
    answer = customAnswer("12");
    auto view = std::make_shared<ZelvoAdsNetworkView>(UI::Rect { 0, 0, 768, 100 });
    request(*view);
    auto requests = server.requests("/ads/ads.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("type"), "0");
    EXPECT_EQ(requests[0].param("device"), "iPad1,1");
    EXPECT_EQ(requests[0].param("action"), "next");
    EXPECT_EQ(server.requests("/banners/port.png").size(), 1u);
    EXPECT_EQ(server.requests("/banners/land.png").size(), 1u);
    EXPECT_TRUE(pump([&] { return view->customBanner()->frame().size == UI::Size { 40, 20 }; }));
    // Both pictures were fetched with the answer, so turning to landscape needs no new request to
    // the ad server.
    view->layoutLandscape();
    EXPECT_TRUE(pump([&] { return view->customBanner()->currentBackgroundImage() != nullptr; }));
    EXPECT_EQ(server.requests("/ads/ads.php").size(), 1u);
    EXPECT_EQ(view->customBannerLink(), "https://apps.example.com/x");
    view->customBanner()->sendActionsForControlEvents(UI::Control::TouchUpInside);
    EXPECT_EQ(opened(), std::vector<std::string> { "https://apps.example.com/x" });

    // The countdown pauses and goes on where it stopped.
    Foundation::RunLoop::main().advance(5);
    // The loop's clock is moved by hand, in seconds: 12 - 5 = 7. The 10 seconds while paused
    // change nothing, 6 more leave 1, and the last second starts the next request.
    EXPECT_EQ(view->duration(), 7);
    view->pause();
    Foundation::RunLoop::main().advance(10);
    EXPECT_EQ(view->duration(), 7);
    view->resume();
    Foundation::RunLoop::main().advance(6);
    EXPECT_EQ(view->duration(), 1);
    EXPECT_FALSE(view->nextBannerLoading());
    Foundation::RunLoop::main().advance(1);
    EXPECT_TRUE(view->nextBannerLoading());
    // The second request runs in the background, so the server's count is read only after loading
    // has ended.
    ASSERT_TRUE(pump([&] { return !view->nextBannerLoading(); }));
    EXPECT_EQ(server.requests("/ads/ads.php").size(), 2u);
}

TEST_F(BannerTest, PicturesAreStoredUnderADigestInsideTheirFolder)
{
    // The server answers at the plain address and at the places its escaped ../ could lead to, so
    // the picture loads however the address is resolved and the test is about where it gets
    // stored.
    for (auto const* path : { "/banners/../evil.png", "/evil.png", "/banners/%2e%2e%2fevil.png" })
        server.respond(path, 200, png, "image/png");
    answer = R"({"status":200,"enabled":true,"service":{"name":"custom","duration":12,)"
             R"("banner-portrait-url":"/banners/%2e%2e%2fevil.png","banner-landscape-url":"/banners/missing.png"}})";
    server.respond("/banners/missing.png", 404, "");
    auto view = std::make_shared<ZelvoAdsNetworkView>(UI::Rect { 0, 0, 768, 100 });
    request(*view);
    auto info = view->customBannerInfo();
    ASSERT_TRUE(info);
    auto name = info->get("banner-portrait").toString();
    // The name has a fixed length of 64 + 4 = 68 characters, so no part of the address ends up in
    // the path.
    EXPECT_EQ(name.size(), 64u + 4u);
    // The landscape picture answered 404. Its key is left out, but the portrait picture is stored
    // all the same.
    EXPECT_FALSE(info->contains("banner-landscape"));
    auto folder = HXAdsNetworkView::pictureFolder();
    auto files = snapshot(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, name);
    EXPECT_FALSE(Foundation::FileSystem::exists(Foundation::Paths::join(Foundation::Paths::caches(), "HXAdsNetwork/evil.png")));
    // A stored name that is not one of ours is never read.
    Dictionary tampered = *info;
    // Puts a path in place of the digest name. The stored details can hold anything, so the name
    // has to be checked again when the picture is read, not only when it is written.
    tampered.set("banner-portrait", "../../secret");
    Foundation::UserDefaults::standard().set(HXAdsNetworkView::customInfoKey(), tampered);
    EXPECT_FALSE(view->customBannerPortraitImage());
}

TEST_F(BannerTest, AViewLetGoWhileItsRequestRunsIsNotBroughtBack)
{
    answer = customAnswer("12");
    // A weak pointer lets the test see whether the view is gone without keeping it alive itself.
    std::weak_ptr<ZelvoAdsNetworkView> weak;
    {
        auto view = std::make_shared<ZelvoAdsNetworkView>(UI::Rect { 0, 0, 768, 100 });
        weak = view;
        // Starts the request in the background. The end of this block then drops the test's only
        // owning pointer while the worker may still be busy.
        view->next();
    }
    // Only once the worker has finished is it certain that it neither kept the view alive nor
    // stored the banner for it.
    ASSERT_TRUE(pump([] { return PromoSupport::activeWorkers() == 0; }));
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(Foundation::UserDefaults::standard().contains(HXAdsNetworkView::customInfoKey()));
}

TEST_F(BannerTest, WithoutAServerAddressTheDefaultBannerStays)
{
    Foundation::Settings::setOverride("ServicesServerBaseURL", "");
    auto view = std::make_shared<ZelvoAdsNetworkView>(UI::Rect { 0, 0, 768, 100 });
    // The hand-over runs even though no request was sent, so it has to cope with a load that
    // brought nothing: the duration stays at 30 and the default picture is shown.
    request(*view);
    EXPECT_EQ(view->duration(), 30);
    EXPECT_TRUE(view->customBanner()->currentBackgroundImage());
    EXPECT_TRUE(server.requests().empty());
}
