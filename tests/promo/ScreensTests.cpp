/*
 * Puts the promotion screens on the virtual application and works them as a user would, through
 * taps, rotation and alerts. Two screens show the same three adverts, one as pages and one as a
 * browser with arrows; the popup comes from a scripted check, and the tablet screen puts ad
 * network zones before the adverts. Device kind and orientation have to be set before a screen is
 * built, and the driver's waits let slides and closings finish before the next look. Opened
 * addresses are collected by the shared opener and the delegate count shows whether a controller
 * has left.
 */
#include "PromoTestSupport.h"

#include <HXAdsViewController.h>
#include <HXDisplayAdvertsController.h>
#include <HXDisplayAdvertsView.h>
#include <HXPopupAdvertView.h>
#include <HXPopupDisplayController.h>
#include <ZelvoAdsViewController_iPad.h>

#include <foundation/Formatter.h>
#include <support/OpenerThatCannotStart.h>
#include <ui/AlertView.h>
#include <ui/Button.h>
#include <ui/NavigationController.h>
#include <ui/TestDriver.h>
#include <ui/WebView.h>

using namespace PromoTest;
using Foundation::Array;
using Foundation::Dictionary;

namespace {

class ScreensTest : public PromoTestBase {
protected:
    // The device kind is set first, so that the application is set up anew for it. The reset also
    // discards the old windows, so a root controller has to be set after this call.
    void useDevice(bool pad, UI::InterfaceOrientation orientation)
    {
        Foundation::DeviceInfo::setIdiom(pad ? Foundation::DeviceInfo::Idiom::Pad : Foundation::DeviceInfo::Idiom::Phone);
        UI::Application::reset(orientation);
    }

    // Pushes the screen onto a navigation controller with an empty root, as an opener would. The
    // title is set before the push because it is what remains when there is no advert to name.
    std::shared_ptr<HXAdsViewController> showOtherApps()
    {
        auto screen = HXAdsViewController::adsViewController();
        screen->setTitle("More");
        navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
        UI::Application::shared().setRootViewController(navigation);
        navigation->pushViewController(screen, false);
        // Gives the screen time to load and settle before a test looks at it.
        driver.wait(1);
        return screen;
    }

    std::string title(UI::ViewController& screen) { return screen.navigationItem().title(); }

    // Pop-up check answers: one due pop-up with the page given.
    void servePopup(std::string const& page)
    {
        // The page is captured by value, since the handler is used long after this call has
        // returned.
        server.handle("/json/", [page](TestSupport::RecordedRequest const& request, std::string& body, std::string& type) {
            type = "application/json";
            // Both limits are 0, so the popup is due at the first check, unless the record already
            // names "p1".
            body = request.param("onlyid") ? R"([{"id_ad":"p1","min_runs":0,"min_days_of_use":0}])"
                                           : Foundation::Json::write(Array { Dictionary { { "title", "Offer" }, { "text", page } } });
            return 200;
        });
    }

    // Searches the windows on each call and gives null once the popup is gone. The pointer is not
    // owned, so it must not be used after the popup has closed.
    HXPopupAdvertView* popup() { return driver.findOf<HXPopupAdvertView>(); }

    UI::TestDriver driver;
    // Kept by the fixture, so that a test can work with the stack after the helper has returned.
    std::shared_ptr<UI::NavigationController> navigation;
};

}

TEST_F(ScreensTest, OtherAppsScreenPagesThroughTheCachedAdverts)
{
    for (bool pad : { true, false }) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        useDevice(pad, pad ? UI::InterfaceOrientation::LandscapeLeft : UI::InterfaceOrientation::Portrait);
        auto screen = showOtherApps();
        auto const& container = screen->containerView();
        ASSERT_EQ(container->bannerViews().size(), 3u);
        EXPECT_EQ(title(*screen), "Calm Breath");
        // On the first page there is nothing to the left, so that arrow is hidden.
        EXPECT_TRUE(container->leftButton()->isHidden());
        EXPECT_FALSE(container->rightButton()->isHidden());
        // Only the tablet layout gives a banner a web view; on the phone there is none.
        EXPECT_EQ(pad, container->bannerViews()[0]->webView() != nullptr);
        driver.savePNG(screenshotPath(pad ? "promo-other-apps-tablet.png" : "promo-other-apps-phone.png"));

        ASSERT_TRUE(driver.tap(container->rightButton().get()));
        // During the slide neither arrow reacts and scrolling is off.
        EXPECT_FALSE(container->rightButton()->isEnabled());
        EXPECT_FALSE(container->scrollView()->isScrollEnabled());
        // Lets the slide end: the page index, the title and the arrows are judged only after it.
        driver.wait(1);
        EXPECT_EQ(container->currentPageIndex(), 1);
        EXPECT_EQ(title(*screen), "Sleep Sounds");
        EXPECT_FALSE(container->leftButton()->isHidden());
        EXPECT_FALSE(container->rightButton()->isHidden());

        ASSERT_TRUE(driver.tap(container->rightButton().get()));
        driver.wait(1);
        EXPECT_EQ(title(*screen), "Daily Stretch");
        EXPECT_TRUE(container->rightButton()->isHidden());

        // The link button shows only a symbol; it is known by its name, as a screen reader or a
        // script reaches it, and the name finds the button of the page on screen.
        Net::URLOpener::shared().clearOpenedURLs();
        // All three pages carry a button of this name, and the address opened below proves that
        // the one on the third page was hit.
        ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("OtherAppsLinkButtonName")));
        EXPECT_EQ(opened(), std::vector<std::string> { "https://apps.example.com/daily-stretch" });
        EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());
        // Without a program to open the page, the button says so and shows its address.
        {
            // Lives only within this block, so the second device starts with an opener that works
            // again.
            TestSupport::OpenerThatCannotStart missing;
            ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("OtherAppsLinkButtonName")));
            auto alerts = UI::Application::shared().visibleAlerts();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->title(), Foundation::Strings::localized("LinkNotOpenedAlert"));
            EXPECT_EQ(alerts[0]->message(),
                Foundation::Formatter::format(Foundation::Strings::localized("LinkNotOpenedAlertMessage"), "https://apps.example.com/daily-stretch"));
            // Closes the alert, so that nothing covers the screen for the steps that follow.
            ASSERT_TRUE(driver.answerAlert(Foundation::Strings::localized("OkButtonTitle")));
        }
        // Only the indexes 0 to 2 exist. A report for page 7 has to be ignored and leave the title
        // alone.
        screen->containerViewDidShowBannerAtIndex(*container, 7);
        EXPECT_EQ(title(*screen), "Daily Stretch");
    }
}

TEST_F(ScreensTest, ShippedSettingsKeepTheAdvertLinks)
{
    // "CrossPromotionBaseURL" is empty as shipped; the bundled adverts' absolute links still open.
    Foundation::Settings::removeOverride("CrossPromotionBaseURL");
    // Guards the premise: were a service address shipped, the links below would prove nothing
    // about an empty one.
    ASSERT_TRUE(Foundation::Settings::string("CrossPromotionBaseURL").empty());
    auto screen = showOtherApps();
    auto const& banners = screen->containerView()->bannerViews();
    ASSERT_FALSE(banners.empty());
    // The first banner belongs to the page on screen, so its button can be tapped without paging.
    ASSERT_TRUE(driver.tap(banners[0]->linkButton().get()));
    EXPECT_EQ(opened(), std::vector<std::string> { "https://apps.example.com/calm-breath" });

    // Drops the address opened by the first screen, so that the browser's list can be compared as
    // a whole.
    Net::URLOpener::shared().clearOpenedURLs();
    UI::Application::shared().setRootViewController(std::make_shared<UI::ViewController>());
    HXAdvertService::showAdverts();
    driver.wait(1);
    auto* view = driver.findOf<HXDisplayAdvertsView>();
    ASSERT_TRUE(view);
    // One step from the first advert to the second, so the purchase opens the link of "Sleep
    // Sounds".
    view->delegate()->rightPressed();
    view->delegate()->buyPressed();
    EXPECT_EQ(opened(), std::vector<std::string> { "https://apps.example.com/sleep-sounds" });
    // Closes the browser and gives it time to go before the fixture is taken down.
    view->delegate()->backButtonPressed();
    driver.wait(1);
}

TEST_F(ScreensTest, OtherAppsScreenWithNoAdvertsKeepsTheOpenersTitle)
{
    // An advert folder that exists but is empty counts as a list without adverts; the bundled ones
    // do not step in for it.
    Foundation::FileSystem::createDirectories(HXAdvertService::getAdvertPath());
    auto screen = showOtherApps();
    EXPECT_TRUE(screen->containerView()->bannerViews().empty());
    EXPECT_EQ(title(*screen), "More");
    EXPECT_TRUE(screen->containerView()->leftButton()->isHidden());
    EXPECT_TRUE(screen->containerView()->rightButton()->isHidden());
}

// The arrows have a fixed height for each orientation, 450 upright and 230 across, while the page
// is kept by its index.
TEST_F(ScreensTest, TabletRotationMovesTheArrowsAndKeepsThePage)
{
    useDevice(true, UI::InterfaceOrientation::Portrait);
    auto screen = showOtherApps();
    auto const& container = screen->containerView();
    EXPECT_EQ(container->leftButton()->center().y, 450);
    ASSERT_TRUE(driver.tap(container->rightButton().get()));
    driver.wait(1);
    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::LandscapeLeft));
    driver.wait(1);
    EXPECT_EQ(container->leftButton()->center().y, 230);
    EXPECT_EQ(container->currentPageIndex(), 1);
    // Page 1 starts exactly one page width in. The width is the new one after the turn, so an
    // offset left over from the upright layout would show parts of two pages.
    EXPECT_EQ(container->scrollView()->contentOffset().x, container->scrollView()->frame().size.width);
}

TEST_F(ScreensTest, PopupOnTabletAndPhone)
{
    // The page holds a relative link, a script link and an image from the local disk, so it covers
    // what a popup may and may not reach.
    servePopup(R"HTML(<html><body style="background:#5b2a86;color:white"><h1>Half price</h1>)HTML"
               R"HTML(<p><a href="apps/offer">Get it</a> <a href="javascript:alert(1)">x</a></p><img src="/etc/hostname"></body></html>)HTML");
    for (bool pad : { true, false }) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        useDevice(pad, pad ? UI::InterfaceOrientation::LandscapeLeft : UI::InterfaceOrientation::Portrait);
        UI::Application::shared().setRootViewController(std::make_shared<UI::ViewController>());
        // The first pass records "p1" as shown, so without this the phone pass would wait for a
        // popup that does not come.
        std::filesystem::remove(HXAdvertService().getLastPopupPath());
        HXAdvertService::checkAndDisplayNewPopup();
        ASSERT_TRUE(pump([&] { return popup() != nullptr; }));
        auto frame = UI::Application::shared().applicationFrame();
        auto* view = popup();
        // On the tablet the popup takes 60 percent of each side, rounded down to whole points; on
        // the phone it fills the frame.
        double factor = pad ? 0.6 : 1.0;
        EXPECT_EQ(view->frame().size.width, std::floor(frame.size.width * factor));
        EXPECT_EQ(view->frame().size.height, std::floor(frame.size.height * factor));
        // The button is 26.5 wide with a margin of 13.25, and 26.5 + 13.25 = 39.75. In a view 600
        // wide it runs from 560.25 to 586.75, which leaves 13.25 at the right as at the top.
        EXPECT_EQ(view->closeButton()->frame(), (UI::Rect { view->frame().size.width - 39.75, 13.25, 26.5, 26.5 }));
        // The popup's controller stays in the delegate set for as long as the popup is up.
        EXPECT_EQ(HXAdvertService::delegateCount(), 1u);
        // The page reads no local file.
        EXPECT_FALSE(view->webView()->readResource("file:///etc/hostname"));
        driver.savePNG(screenshotPath(pad ? "promo-popup-tablet.png" : "promo-popup-phone.png"));

        Net::URLOpener::shared().clearOpenedURLs();
        // Either kind of link closes the popup, but only the web address is opened.
        if (pad) {
            view->webView()->linkClicked("javascript:alert(1)");
            EXPECT_TRUE(opened().empty());
            ASSERT_TRUE(pump([&] { return popup() == nullptr; }));
        } else {
            view->webView()->linkClicked("https://apps.example.com/offer");
            EXPECT_EQ(opened(), std::vector<std::string> { "https://apps.example.com/offer" });
            ASSERT_TRUE(pump([&] { return popup() == nullptr; }));
        }
        // The controller leaves only after closing, so the next pass has to wait for an empty set
        // to get its count of 1.
        ASSERT_TRUE(pump([] { return HXAdvertService::delegateCount() == 0; }));
    }
}

TEST_F(ScreensTest, PopupCloseButtonAndNoPopup)
{
    servePopup("<p>Hello</p>");
    HXAdvertService::checkAndDisplayNewPopup();
    ASSERT_TRUE(pump([&] { return popup() != nullptr; }));
    ASSERT_TRUE(driver.tap(popup()->closeButton().get()));
    // Waits for both the view and the controller to go, so that the second check starts from
    // nothing.
    ASSERT_TRUE(pump([&] { return popup() == nullptr && HXAdvertService::delegateCount() == 0; }));

    // Already shown: nothing comes and the controller leaves the set at once.
    HXAdvertService::checkAndDisplayNewPopup();
    // Also waits for the workers: only once the check has ended does the absence of a popup mean
    // anything.
    ASSERT_TRUE(pump([] { return HXAdvertService::delegateCount() == 0 && PromoSupport::activeWorkers() == 0; }));
    EXPECT_FALSE(popup());
}

TEST_F(ScreensTest, AdvertBrowserArrows)
{
    UI::Application::shared().setRootViewController(std::make_shared<UI::ViewController>());
    HXAdvertService::showAdverts();
    driver.wait(1);
    auto* view = driver.findOf<HXDisplayAdvertsView>();
    ASSERT_TRUE(view);
    // Owned elsewhere, so it is used only until the browser has closed.
    auto* controller = view->delegate();
    ASSERT_EQ(controller->advertObjects().size(), 3u);
    // Visibility of the left and the right arrow, in this order, read anew at each call.
    auto arrows = [&] { return std::pair { !view->leftButton()->isHidden(), !view->rightButton()->isHidden() }; };
    EXPECT_EQ(arrows(), std::pair(false, true));
    controller->rightPressed();
    controller->rightPressed();
    EXPECT_EQ(view->headerText()->text(), "Daily Stretch");
    EXPECT_EQ(arrows(), std::pair(true, false));
    // One press past the end: the index counts from 0, so it stays at 2, the last of three.
    controller->rightPressed();
    EXPECT_EQ(controller->currentDisplayNumber(), 2);
    controller->leftPressed();
    controller->leftPressed();
    EXPECT_EQ(arrows(), std::pair(false, true));
    // Back on the first advert after two steps to the left, so its link is the one opened.
    controller->buyPressed();
    EXPECT_EQ(opened(), std::vector<std::string> { "https://apps.example.com/calm-breath" });
    driver.savePNG(screenshotPath("promo-advert-browser.png"));
    // The browser's controller is a delegate while it is open and has to be gone after the back
    // button, or the set would keep growing.
    EXPECT_EQ(HXAdvertService::delegateCount(), 1u);
    controller->backButtonPressed();
    driver.wait(1);
    EXPECT_EQ(HXAdvertService::delegateCount(), 0u);
}

TEST_F(ScreensTest, TabletZonePagesComeFirstAndEachMissingAdDropsAZone)
{
    Foundation::Array zones;
    for (int i = 0; i < 5; ++i)
        zones.push_back(Dictionary { { "zoneId", std::to_string(1000000000 + i) }, { "secret", "00112233445566AA" } });
    Foundation::Settings::setOverride("AdNetworkZones", zones);
    // The zones are read while the screen is made and kept by it, so the setting can go right
    // afterwards. It has to go here, because the fixture does not remove this one.
    auto screen = ZelvoAdsViewController_iPad::adsViewController();
    Foundation::Settings::removeOverride("AdNetworkZones");
    ASSERT_EQ(screen->zonePairs().size(), 5u);
    navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
    UI::Application::shared().setRootViewController(navigation);
    navigation->pushViewController(screen, false);
    // Five zone pages and three adverts make eight. The zones come first, so the title is the
    // general one and not the name of an advert.
    EXPECT_EQ(screen->containerView()->bannerViews().size(), 8u);
    EXPECT_EQ(title(*screen), Foundation::Strings::localized("MoreRowOtherApps"));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation::Portrait));
    // A zone page's link place does nothing.
    screen->containerViewDidTouchBannerLinkAtIndex(*screen->containerView(), 0);
    EXPECT_TRUE(opened().empty());

    // No ad network answers here: every zone reports no ad and the adverts remain.
    ASSERT_TRUE(pump([&] { return screen->zonePairs().empty(); }));
    driver.wait(1);
    // 8 - 5 = 3: only the adverts are left, and the title now names the first of them.
    EXPECT_EQ(screen->containerView()->bannerViews().size(), 3u);
    EXPECT_EQ(title(*screen), "Calm Breath");
    // One more failure than there were zones: the list is already empty and has to stay so.
    screen->adViewDidFailToReceiveAd();
    EXPECT_TRUE(screen->zonePairs().empty());
}
