#pragma once

#include "HXAdsViewController.h"

#include <vector>

// The tablet other-apps screen with the ad network's zone pages in front of the adverts. The zones
// are the setting "AdNetworkZones" (an array of dictionaries with "zoneId" and "secret"); every zone
// that reports no ad drops the first zone and the pages are built again.
class ZelvoAdsViewController_iPad : public HXAdsViewController {
public:
    struct ZonePair {
        std::string zoneId;
        std::string secret;
    };
    ZelvoAdsViewController_iPad();
    std::string className() const override { return "ZelvoAdsViewController_iPad"; }
    static std::shared_ptr<ZelvoAdsViewController_iPad> adsViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;
    void loadBanners() override;
    void update() override;
    void containerViewDidShowBannerAtIndex(HXAdsContainerView& container, int index) override;
    void containerViewDidTouchBannerLinkAtIndex(HXAdsContainerView& container, int index) override;
    void adViewDidFailToReceiveAd();

    std::vector<ZonePair> const& zonePairs() const { return m_zonePairs; }
    void setZonePairs(std::vector<ZonePair> pairs) { m_zonePairs = std::move(pairs); }
    static std::vector<ZonePair> configuredZones();

private:
    std::vector<ZonePair> m_zonePairs;
    UI::InterfaceOrientation m_firstOrientation { UI::InterfaceOrientation::Portrait };
};
