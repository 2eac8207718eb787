/*
 * Builds a paged screen with one page for each configured ad zone, followed by one for each
 * advert, and keeps the navigation title in step with the page shown. Page indexes therefore count
 * zones first, and an advert's place in m_adverts is the page index less the number of zones. A
 * zone without an ad is dropped from the front of the list and the pages are rebuilt on a later
 * turn of the run loop.
 */
#include "ZelvoAdsViewController_iPad.h"

#include "HXAdvertService.h"
#include "PromoSupport.h"
#include "ZelvoZoneBannerView_iPad.h"

#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <ui/Application.h>
#include <ui/NavigationItem.h>

ZelvoAdsViewController_iPad::ZelvoAdsViewController_iPad()
    : m_zonePairs(configuredZones())
{
}

std::shared_ptr<ZelvoAdsViewController_iPad> ZelvoAdsViewController_iPad::adsViewController()
{
    return std::make_shared<ZelvoAdsViewController_iPad>();
}

// A setting that is no array gives no zones, and entries that are no dictionaries are passed over,
// so the screen then shows adverts alone.
std::vector<ZelvoAdsViewController_iPad::ZonePair> ZelvoAdsViewController_iPad::configuredZones()
{
    std::vector<ZonePair> pairs;
    auto zones = Foundation::Settings::value("AdNetworkZones");
    if (!zones.isArray())
        return pairs;
    for (auto const& zone : zones.asArray())
        if (zone.isDictionary())
            pairs.push_back({ zone.asDictionary().get("zoneId").toString(), zone.asDictionary().get("secret").toString() });
    return pairs;
}

void ZelvoAdsViewController_iPad::viewDidLoad()
{
    HXAdsViewController::viewDidLoad();
    // Remembered as the one orientation that shouldAutorotateToInterfaceOrientation accepts from
    // here on.
    m_firstOrientation = UI::Application::shared().statusBarOrientation();
}

void ZelvoAdsViewController_iPad::viewWillAppear(bool animated)
{
    HXAdsViewController::viewWillAppear(animated);
    if (UI::isPortrait(UI::Application::shared().statusBarOrientation()))
        layoutPortrait();
    else
        layoutLandscape();
}

bool ZelvoAdsViewController_iPad::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    return orientation == m_firstOrientation;
}

void ZelvoAdsViewController_iPad::loadBanners()
{
    m_adverts = HXAdvertService::getAdverts();
    auto& pages = m_containerView->bannerViews();
    // Taken out of the view tree first: clearing the list alone would leave the old pages on
    // screen under the new ones.
    for (auto const& page : pages)
        page->removeFromSuperview();
    pages.clear();
    bool portrait = UI::isPortrait(UI::Application::shared().statusBarOrientation());
    // Zone pages must go in before the adverts, since the index sums and the casts to the zone
    // page type elsewhere rely on that order.
    for (auto const& pair : m_zonePairs) {
        auto page = std::make_shared<ZelvoZoneBannerView_iPad>();
        page->setDelegate(m_containerView.get());
        page->setAutoresizingMask(UI::View::FlexibleSize);
        page->setZoneId(pair.zoneId);
        page->setSecret(pair.secret);
        page->setParentVewController(this);
        page->setTitle(Foundation::Strings::localized("MoreRowOtherApps"));
        if (portrait)
            page->layoutPortrait();
        else
            page->layoutLandscape();
        pages.push_back(page);
    }
    for (auto const& advert : m_adverts)
        pages.push_back(pageForAdvert(advert));
    m_containerView->updateScrollView();
    m_containerView->setHidden(false);
}

void ZelvoAdsViewController_iPad::update()
{
    loadBanners();
    auto const& pages = m_containerView->bannerViews();
    // loadBanners has just run, so with a zone left the front page is a zone page and the cast
    // holds.
    if (!m_zonePairs.empty() && !pages.empty()) {
        auto zone = std::static_pointer_cast<ZelvoZoneBannerView_iPad>(pages.front());
        zone->layoutBanner();
        navigationItem().setTitle(zone->bannerViewTitle());
    } else if (!m_adverts.empty()) {
        navigationItem().setTitle(m_adverts.front().advertHeader);
    }
}

void ZelvoAdsViewController_iPad::containerViewDidShowBannerAtIndex(HXAdsContainerView& container, int index)
{
    int zones = int(m_zonePairs.size());
    // The page list is checked as well as the counts, because the zones can change before the
    // pages are rebuilt.
    if (index < 0 || index >= zones + int(m_adverts.size()) || size_t(index) >= container.bannerViews().size())
        return;
    if (index < zones) {
        auto zone = std::static_pointer_cast<ZelvoZoneBannerView_iPad>(container.bannerViews()[size_t(index)]);
        zone->layoutBanner();
        navigationItem().setTitle(zone->bannerViewTitle());
        return;
    }
    // With two zones and three adverts, page 3 is the advert at 3 - 2 = 1.
    navigationItem().setTitle(m_adverts[size_t(index - zones)].advertHeader);
}

void ZelvoAdsViewController_iPad::containerViewDidTouchBannerLinkAtIndex(HXAdsContainerView&, int index)
{
    int zones = int(m_zonePairs.size());
    // Zone pages have no link of their own here; only advert indexes go on.
    if (index < zones || index >= zones + int(m_adverts.size()))
        return;
    auto const& advert = m_adverts[size_t(index - zones)];
    PromoSupport::openServiceLink(advert.buyUrl, advert.buyLink);
}

void ZelvoAdsViewController_iPad::adViewDidFailToReceiveAd()
{
    if (m_zonePairs.empty())
        return;
    m_zonePairs.erase(m_zonePairs.begin());
    // The report comes from inside a zone page's own callback, and update destroys that page, so
    // the rebuild waits for a later turn. The weak pointer lets it lapse if the screen is gone by
    // then.
    std::weak_ptr<UI::ViewController> alive = weak_from_this();
    Foundation::RunLoop::main().performLater([alive] {
        if (auto self = std::static_pointer_cast<ZelvoAdsViewController_iPad>(alive.lock()))
            self->update();
    });
}
