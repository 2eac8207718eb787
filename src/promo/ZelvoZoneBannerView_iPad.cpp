/*
 * Shows one ad zone as a full-screen page and passes the news that it has no ad up to the parent
 * screen. layoutBanner copies the page's zone values into the ad controller, sets the callback and
 * then starts the load, whose answer comes on a later turn of the run loop.
 */
#include "ZelvoZoneBannerView_iPad.h"

#include "ZelvoAdsViewController_iPad.h"

#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <ui/Application.h>
#include <ui/Button.h>
#include <ui/Image.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/WebView.h>

ZoneAdViewController::ZoneAdViewController()
    : m_view(std::make_shared<UI::View>())
{
}

ZoneAdViewController::~ZoneAdViewController()
{
    // The queued report holds a bare pointer to this object and was filed under it, so it is
    // withdrawn here before it could run on a destroyed controller.
    Foundation::RunLoop::main().cancelPerforms(this);
}

void ZoneAdViewController::load()
{
    // Calls made while a report is pending are folded into it, giving one onNoAd rather than
    // several.
    if (m_loading)
        return;
    m_loading = true;
    Foundation::RunLoop::main().performLater([this] {
        // Cleared before the callback, so that the callback may start another load.
        m_loading = false;
        if (onNoAd)
            onNoAd();
    }, this);
}

static UI::Rect zoneFrame()
{
    return UI::isPortrait(UI::Application::shared().statusBarOrientation()) ? UI::Rect { 0, 0, 768, 1024 } : UI::Rect { 0, 0, 1024, 768 };
}

ZelvoZoneBannerView_iPad::ZelvoZoneBannerView_iPad()
    : m_adViewController(std::make_shared<ZoneAdViewController>())
{
    bool portrait = UI::isPortrait(UI::Application::shared().statusBarOrientation());
    m_adViewController->view()->setFrame(zoneFrame());
    setBackgroundColor(UI::Color::patternImage(UI::Image::imageNamed(portrait ? "base_background_portrait.jpg" : "base_background_landscape.jpg")));
}

void ZelvoZoneBannerView_iPad::layoutSubviews()
{
    HXBannerView::layoutSubviews();
    // Hidden after the base has laid them out; parts that do not exist are skipped.
    for (UI::View* view : { static_cast<UI::View*>(backgroundImageView().get()), static_cast<UI::View*>(imageView().get()),
             static_cast<UI::View*>(linkButton().get()), static_cast<UI::View*>(titleLabel().get()),
             static_cast<UI::View*>(descriptionLabel().get()), static_cast<UI::View*>(webView().get()) })
        if (view)
            view->setHidden(true);
}

void ZelvoZoneBannerView_iPad::layoutBanner()
{
    auto const& controller = m_adViewController;
    controller->view()->setFrame(zoneFrame());
    controller->zoneId = m_zoneId;
    controller->secret = m_secret;
    ZelvoAdsViewController_iPad* parent = m_parent;
    controller->onNoAd = [parent] {
        if (parent)
            parent->adViewDidFailToReceiveAd();
    };
    // A page is laid out again each time it is shown, so an ad view already in place is only
    // raised.
    if (controller->view()->superview() == this)
        bringSubviewToFront(controller->view().get());
    else
        addSubview(controller->view());
    controller->load();
}

std::string ZelvoZoneBannerView_iPad::bannerViewTitle() const
{
    // The label itself is hidden on this page, but its text still serves as the screen's title.
    return titleLabel()->text();
}
