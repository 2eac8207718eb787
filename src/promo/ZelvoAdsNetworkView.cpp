#include "ZelvoAdsNetworkView.h"

#include "HXAdvertServiceUtils.h"
#include "PromoSupport.h"

#include <foundation/Settings.h>
#include <ui/ImageView.h>

ZelvoAdsNetworkView::ZelvoAdsNetworkView(UI::Rect frame)
    : HXAdsNetworkView(frame)
{
    // Inserted at index 0 so that it lies behind the subviews the base constructor has already
    // added.
    m_backgroundImageView = std::make_shared<UI::ImageView>(bounds());
    m_backgroundImageView->setBackgroundColor(UI::Color::rgb(1, 0, 0));
    m_backgroundImageView->setAutoresizingMask(FlexibleSize);
    insertSubview(m_backgroundImageView, 0);
    // Called once the picture exists, because layoutPortrait skips the artwork while the pointer
    // is null.
    layoutPortrait();
}

void ZelvoAdsNetworkView::setFrame(UI::Rect frame)
{
    HXAdsNetworkView::setFrame(frame);
    if (m_backgroundImageView)
        m_backgroundImageView->setFrame(bounds());
}

void ZelvoAdsNetworkView::layoutPortrait()
{
    HXAdsNetworkView::layoutPortrait();
    if (m_backgroundImageView)
        m_backgroundImageView->setImage(UI::Image::imageNamed("banner_empty_portrait_ipad.png"));
}

void ZelvoAdsNetworkView::layoutLandscape()
{
    HXAdsNetworkView::layoutLandscape();
    if (m_backgroundImageView)
        m_backgroundImageView->setImage(UI::Image::imageNamed("banner_empty_landscape_ipad.png"));
}

std::optional<std::string> ZelvoAdsNetworkView::displayAdPublisherKey() const
{
    auto key = Foundation::Settings::string("DisplayAdPublisherKey");
    return key.empty() ? std::nullopt : std::optional<std::string>(key);
}

UI::Size ZelvoAdsNetworkView::displayAdBannerSizeForOrientation(int) const
{
    // The orientation plays no part: a tablet gets 468 by 60 either way up, any other device 320
    // by 50.
    return HXAdvertServiceUtils::isIpad() ? UI::Size { 468, 60 } : UI::Size { 320, 50 };
}

UI::ImageRef ZelvoAdsNetworkView::defaultBannerPortraitImage() const { return UI::Image::imageNamed("banner_port_ipad.jpg"); }
UI::ImageRef ZelvoAdsNetworkView::defaultBannerLandscapeImage() const { return UI::Image::imageNamed("banner_land_ipad.jpg"); }

std::optional<std::string> ZelvoAdsNetworkView::defaultBannerLink() const
{
    // With an empty base only an absolute http or https address passes; a relative "/shop" gives
    // nothing.
    return PromoSupport::webLink({}, Foundation::Settings::string("DefaultBannerLink"));
}
