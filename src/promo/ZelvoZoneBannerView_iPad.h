#pragma once

#include "HXBannerView.h"

#include <functional>
#include <memory>
#include <string>

class ZelvoAdsViewController_iPad;

// The ad network's view controller for one zone as the pages use it. No such network exists here:
// a zone's ad view stays empty and, once asked to load, reports on the next turn that it got no ad.
class ZoneAdViewController {
public:
    ZoneAdViewController();
    ~ZoneAdViewController();
    ZoneAdViewController(ZoneAdViewController const&) = delete;
    ZoneAdViewController& operator=(ZoneAdViewController const&) = delete;
    std::string requestType { "live" };
    std::string zoneId;
    std::string secret;
    std::shared_ptr<UI::View> const& view() const { return m_view; }
    std::function<void()> onNoAd;
    void load();
    bool isLoading() const { return m_loading; }

private:
    std::shared_ptr<UI::View> m_view;
    bool m_loading { false };
};

// One zone page of the tablet other-apps screen: only its background and the zone's ad view show.
class ZelvoZoneBannerView_iPad : public HXBannerView {
public:
    ZelvoZoneBannerView_iPad();
    std::string className() const override { return "ZelvoZoneBannerView_iPad"; }

    void layoutSubviews() override;
    void layoutBanner();
    std::string bannerViewTitle() const;

    std::shared_ptr<ZoneAdViewController> const& adViewController() const { return m_adViewController; }
    std::string const& zoneId() const { return m_zoneId; }
    void setZoneId(std::string zoneId) { m_zoneId = std::move(zoneId); }
    std::string const& secret() const { return m_secret; }
    void setSecret(std::string secret) { m_secret = std::move(secret); }
    ZelvoAdsViewController_iPad* parentVewController() const { return m_parent; }
    void setParentVewController(ZelvoAdsViewController_iPad* parent) { m_parent = parent; }

private:
    std::shared_ptr<ZoneAdViewController> m_adViewController;
    std::string m_zoneId;
    std::string m_secret;
    ZelvoAdsViewController_iPad* m_parent { nullptr };
};
