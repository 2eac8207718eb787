/*
 * Runs HXAdvertService checks against a test server and looks at what they report and what they
 * leave in the cache folder. One server path gives two answers: a request with onlyid gets just
 * the identifier of the current block, another gets the block with its adverts. Tests choose the
 * block through the fixture's fields, then call check(), which hands back a delegate holding the
 * errors and the download count. The outcome is compared with getAdverts() and, where nothing may
 * change, with snapshots of the folder taken before the check.
 */
#include "PromoTestSupport.h"

#include <foundation/Plist.h>

using namespace PromoTest;
using Foundation::Array;
using Foundation::Dictionary;

namespace {

// Two pixels of PNG are enough: the cache keeps the bytes as they came.
std::string const kPicture = "\x89PNG\r\n\x1a\nportrait";

class AdvertCacheTest : public PromoTestBase {
protected:
    void SetUp() override
    {
        PromoTestBase::SetUp();
        // The handler reads blockId and fullAnswer when a request comes in, not when it is
        // registered, so a test may change them between two checks. The short answer is an array
        // with one object, while the full answer is an object that setBlock() builds.
        server.handle("/json/", [this](TestSupport::RecordedRequest const& request, std::string& body, std::string& type) {
            type = "application/json";
            body = request.param("onlyid") ? json(Array { Dictionary { { "id_adblock", blockId } } }) : fullAnswer;
            return 200;
        });
        for (auto const* path : { "/img/icon.png", "/img/land.png", "/img/port.png" })
            server.respond(path, 200, kPicture, "image/png");
        server.respond("/img/missing.png", 404, "not here");
    }

    // Builds an advert that passes the check as it stands; tests remove or replace single keys to
    // make partial or faulty ones. The spelling image_portraite matters: a test that removed
    // "image_portrait" would leave the picture in place.
    static Dictionary advert(std::string const& identifier, std::string const& title = "An app")
    {
        return Dictionary { { "id_ad", identifier }, { "title", title }, { "text", "About " + identifier },
            { "yesbuttonlink", "apps/" + identifier }, { "image_icon", "/img/icon.png" }, { "image_landscape", "/img/land.png" },
            { "image_portraite", "/img/port.png" } };
    }

    // Keeps the short and the full answer in step by giving both the same identifier. The
    // parameter is moved from on the first line, so the JSON has to be built from blockId.
    void setBlock(std::string identifier, Array adverts)
    {
        blockId = std::move(identifier);
        fullAnswer = json(Dictionary { { "id_adblock", blockId }, { "adverts", std::move(adverts) } });
    }

    // Runs one check on the calling thread and returns what the delegate recorded. Callers read
    // the result without pumping the run loop, so this relies on checkNewAdverts() reporting
    // before it returns. The delegate is registered for this check alone, which keeps the errors
    // and downloads of an earlier or later check out of its counts.
    std::shared_ptr<RecordingDelegate> check()
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        HXAdvertService::addDelegate(delegate);
        HXAdvertService().checkNewAdverts();
        HXAdvertService::removeDelegate(delegate.get());
        return delegate;
    }

    // Equals the identifier of the bundled index, so a test that sets no block sees an unchanged
    // one and gets error 14.
    std::string blockId { "bundle-1" };
    std::string fullAnswer;
};

}

TEST_F(AdvertCacheTest, FreshInstallShowsTheBundledAdvertsAndAnUnchangedBlockWritesNothing)
{
    auto adverts = HXAdvertService::getAdverts();
    ASSERT_EQ(adverts.size(), 3u);
    EXPECT_EQ(adverts[0].advertHeader, "Calm Breath");
    EXPECT_TRUE(adverts[0].portraitImage && Foundation::FileSystem::isFile(*adverts[0].portraitImage));
    EXPECT_TRUE(adverts[0].landscapeImage);
    EXPECT_EQ(adverts[0].buyUrl, "https://apps.example.com/calm-breath");

    // Taken after getAdverts() has delivered the bundled adverts, so that their files belong to
    // the state the check must leave alone.
    auto before = snapshot(HXAdvertService::getAdvertPath());
    auto delegate = check();
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code, 14);
    EXPECT_EQ(delegate->errors[0].localizedDescription, Foundation::Strings::localized("No new adverts received"));
    EXPECT_EQ(snapshot(HXAdvertService::getAdvertPath()), before);
    // A single request means that the identifier was enough: on a match the full block is not
    // asked for, which is why fullAnswer can stay empty in this test.
    EXPECT_EQ(server.requests("/json/").size(), 1u);
}

TEST_F(AdvertCacheTest, NewBlockReplacesTheCache)
{
    // Three adverts are sent and two survive. Number 9 keeps only its icon and is dropped without
    // an error, because it has neither a portrait nor a landscape picture; number 12 has a
    // landscape picture and stays. So adverts[1] below is 12, not 9.
    auto iconOnly = advert("9");
    iconOnly.remove("image_landscape");
    iconOnly.remove("image_portraite");
    auto landscapeOnly = advert("12");
    landscapeOnly.remove("image_portraite");
    setBlock("block-2", Array { advert("11", "Breath Timer"), iconOnly, landscapeOnly });

    auto delegate = check();
    EXPECT_TRUE(delegate->errors.empty());
    EXPECT_EQ(delegate->downloads, 1);
    auto adverts = HXAdvertService::getAdverts();
    ASSERT_EQ(adverts.size(), 2u);
    EXPECT_EQ(adverts[0].advertId, "11");
    EXPECT_EQ(adverts[0].advertHeader, "Breath Timer");
    EXPECT_EQ(adverts[0].buyUrl, server.url("/apps/11"));
    EXPECT_EQ(Foundation::FileSystem::readText(*adverts[0].portraitImage), kPicture);
    EXPECT_FALSE(adverts[1].portraitImage);
    EXPECT_TRUE(adverts[1].landscapeImage);
    // The bundle's adverts are gone with the old block.
    EXPECT_FALSE(Foundation::FileSystem::exists(HXAdvertService::getAdvertPath() + "/iPad/1"));
    EXPECT_EQ(HXAdvertService().getLastAdvertId(), "block-2");

    // The next check finds the block unchanged.
    EXPECT_EQ(check()->errors.at(0).code, 14);
}

// Picture addresses and advert links relative to a service address with a path are fetched and
// opened under that path; absolute ones stay as they are.
TEST_F(AdvertCacheTest, RelativeAddressesStayUnderTheServicePath)
{
    server.handle("/promo/json/", [this](TestSupport::RecordedRequest const& request, std::string& body, std::string& type) {
        type = "application/json";
        body = request.param("onlyid") ? json(Array { Dictionary { { "id_adblock", blockId } } }) : fullAnswer;
        return 200;
    });
    // The suffix makes this picture differ from the one at /img/land.png, so a fetch from the
    // server's root would show in the stored bytes.
    server.respond("/promo/img/land.png", 200, kPicture + "-promo", "image/png");
    Foundation::Settings::setOverride("CrossPromotionBaseURL", server.url("/promo"));
    auto absolute = advert("12");
    // This absolute address leads outside /promo on the same server. Had it been joined to the
    // service path, no picture would be found there and the check would fail.
    absolute.set("image_portraite", server.url("/img/port.png"));
    absolute.set("yesbuttonlink", "https://store.example/app/12");
    absolute.remove("image_icon");
    absolute.remove("image_landscape");
    auto relative = advert("11");
    relative.remove("image_icon");
    relative.remove("image_portraite");
    // Without a leading slash: img/land.png under the service address /promo becomes
    // /promo/img/land.png.
    relative.set("image_landscape", "img/land.png");
    setBlock("block-2", Array { relative, absolute });

    auto delegate = check();
    EXPECT_TRUE(delegate->errors.empty());
    EXPECT_EQ(delegate->downloads, 1);
    auto adverts = HXAdvertService::getAdverts();
    ASSERT_EQ(adverts.size(), 2u);
    EXPECT_EQ(Foundation::FileSystem::readText(*adverts[0].landscapeImage), kPicture + "-promo");
    EXPECT_EQ(adverts[0].buyUrl, server.url("/promo/apps/11"));
    EXPECT_EQ(Foundation::FileSystem::readText(*adverts[1].portraitImage), kPicture);
    EXPECT_EQ(adverts[1].buyUrl, "https://store.example/app/12");
    EXPECT_EQ(server.requests("/promo/img/land.png").size(), 1u);
    EXPECT_TRUE(server.requests("/img/land.png").empty());
    EXPECT_TRUE(server.requests("/json/").empty());
}

// Each faulty answer must end in exactly one error, no download and an untouched folder. Since the
// cache never changes, the cases can run one after another in the same fixture, and each starts
// from the bundled block.
TEST_F(AdvertCacheTest, FailedDownloadsKeepTheOldCacheByteForByte)
{
    HXAdvertService::getAdverts();
    auto before = snapshot(HXAdvertService::getAdvertPath());
    // With an empty folder the later comparisons would hold even if nothing had been cached at
    // all.
    ASSERT_FALSE(before.empty());

    auto noTitle = advert("11");
    noTitle.remove("title");
    auto brokenPicture = advert("11");
    brokenPicture.set("image_landscape", "/img/missing.png");
    auto iconOnly = advert("11");
    iconOnly.remove("image_landscape");
    iconOnly.remove("image_portraite");
    auto noLink = advert("11");
    noLink.remove("yesbuttonlink");
    // A picture address that may not be fetched is a picture that did not load: the good advert
    // before it is not kept alone.
    auto fileLandscape = advert("11");
    fileLandscape.set("image_landscape", "file:///etc/passwd");
    auto scriptIcon = advert("11");
    scriptIcon.set("image_icon", "javascript:alert(1)");
    auto ftpPortrait = advert("11");
    ftpPortrait.set("image_portraite", "ftp://promo.example/port.png");
    struct Case {
        char const* name;
        std::string answer;
        int code;
        char const* description;
    };
    // The identifier is fixed to the block-2 that the loop announces. It differs from the cached
    // bundle-1, so every case gets past the identifier check and has its full answer read.
    auto block = [](Array adverts) { return json(Dictionary { { "id_adblock", "block-2" }, { "adverts", std::move(adverts) } }); };
    std::vector<Case> cases {
        { "missing title", block({ advert("10"), noTitle }), 13, "Advert title parse error" },
        { "missing link", block({ noLink }), 13, "Advert url parse error" },
        { "advert id naming a parent folder", block({ advert("../x") }), 15, "Advert advertId parse error" },
        { "advert id with a slash", block({ advert("a/b") }), 15, "Advert advertId parse error" },
        { "picture answered 404", block({ brokenPicture }), 13, "Advert landscape image parse error" },
        { "landscape address of another scheme", block({ advert("10"), fileLandscape }), 13, "Advert landscape image parse error" },
        { "icon address of another scheme", block({ advert("10"), scriptIcon }), 13, "Advert icon parse error" },
        { "portrait address of another scheme", block({ advert("10"), ftpPortrait }), 13, "Advert portrait image parse error" },
        { "icon-only adverts", block({ iconOnly }), 13, "No adverts received" },
        { "array instead of an object", json(Array { advert("10") }), 13, "No adverts received" },
        { "not JSON", "<html>", 13, "No adverts received" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        blockId = "block-2";
        fullAnswer = c.answer;
        auto delegate = check();
        ASSERT_EQ(delegate->errors.size(), 1u);
        EXPECT_EQ(delegate->errors[0].code, c.code);
        EXPECT_EQ(delegate->errors[0].localizedDescription, Foundation::Strings::localized(c.description));
        EXPECT_EQ(delegate->downloads, 0);
        EXPECT_EQ(snapshot(HXAdvertService::getAdvertPath()), before);
    }
}

TEST_F(AdvertCacheTest, RetinaPhoneKeepsItsOwnIdentityAndPictureNames)
{
    Foundation::DeviceInfo::setIdiom(Foundation::DeviceInfo::Idiom::Phone);
    // The identity follows from idiom and scale together. It names the folder of the device's
    // pictures, and the scale also adds @2x to the file names.
    Foundation::DeviceInfo::setScale(2);
    EXPECT_EQ(HXAdvertService::getDeviceIdenty(), "iPhone4");
    // The bundled index was made for the tablet, so a phone downloads even an equal block.
    EXPECT_EQ(HXAdvertService().getLastAdvertId(), "-1");
    setBlock("bundle-1", Array { advert("5") });
    EXPECT_EQ(check()->downloads, 1);
    auto adverts = HXAdvertService::getAdverts();
    ASSERT_EQ(adverts.size(), 1u);
    EXPECT_EQ(*adverts[0].portraitImage, HXAdvertService::getAdvertPath() + "/iPhone4/5/portrait@2x.png");
    EXPECT_EQ(adverts[0].iconImage, HXAdvertService::getAdvertPath() + "/iPhone4/5/icon@2x.png");
    // The tablet's bundled pictures stay on disk, no longer named.
    EXPECT_TRUE(Foundation::FileSystem::exists(HXAdvertService::getAdvertPath() + "/iPad/1"));
}

TEST_F(AdvertCacheTest, OldCacheFoldersGoAndTheWorkerCheckReportsTheDownload)
{
    auto old = Foundation::Paths::join(Foundation::Paths::documents(), "advert");
    Foundation::FileSystem::createDirectories(old);
    setBlock("block-3", Array { advert("21") });
    auto delegate = std::make_shared<RecordingDelegate>();
    // This check works in the background, so the test has to pump the run loop until the delegate
    // hears of the download before it looks at the folders.
    HXAdvertService::checkNewAdvertsScreensWithDelegate(delegate);
    ASSERT_TRUE(pump([&] { return delegate->downloads == 1; }));
    EXPECT_FALSE(Foundation::FileSystem::exists(old));
    EXPECT_EQ(HXAdvertService::getAdverts().at(0).advertId, "21");
}

TEST_F(AdvertCacheTest, IndexWithoutAdvertsReadsEmpty)
{
    Foundation::FileSystem::createDirectories(HXAdvertService::getAdvertPath());
    // The index exists and names the fixture's own device, so the empty result comes from the
    // absent adverts key. The bundled adverts do not step in for it.
    Foundation::Plist::writeFile(HXAdvertService::getLastAdvertPath(), Dictionary { { "id_adblock", "4" }, { "device", "iPad" } });
    EXPECT_TRUE(HXAdvertService::getAdverts().empty());
}
