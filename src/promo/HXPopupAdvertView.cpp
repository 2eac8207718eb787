/*
 * Shows an HTML page with a close button in an overlay above the window and fits it to the
 * interface orientation. show() loads the page, works out the frame, places the button and web
 * view in it, and then joins the window and listens for rotation. The close button and a tapped
 * link both end in dismiss(), which hides the view, tells the delegate and removes the overlay. A
 * shared_ptr must own the view before show() or dismiss() is called, since both use
 * shared_from_this().
 */
#include "HXPopupAdvertView.h"

#include "HXAdvertServiceUtils.h"
#include "PromoSupport.h"

#include <ui/Application.h>
#include <ui/Button.h>
#include <ui/Image.h>
#include <ui/Window.h>

#include <cmath>
#include <numbers>

HXPopupAdvertView::HXPopupAdvertView(std::string htmlCode, HXPopupAdvertViewDelegate* delegate)
    : m_delegate(delegate)
    , m_htmlCode(std::move(htmlCode))
{
    setBackgroundColor(UI::Color::clear());
    setAutoresizesSubviews(true);
    m_webView = std::make_shared<UI::WebView>();
    m_webView->setDelegate(this);
    m_webView->confineResources({});
    m_webView->setAutoresizingMask(FlexibleSize);
    addSubview(m_webView);

    m_closeButton = std::make_shared<UI::Button>();
    m_closeButton->setImage(UI::Image::imageNamed("HXAdvertService.bundle/close_norm.png"));
    m_closeButton->setImage(UI::Image::imageNamed("HXAdvertService.bundle/close_click.png"), UI::Control::Highlighted);
    m_closeButton->setAutoresizingMask(FlexibleLeftMargin | FlexibleBottomMargin);
    // A bare this is enough, as the view owns the button; a shared pointer here would make the two
    // keep each other alive.
    m_closeButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { closeTap(); });
    addSubview(m_closeButton);
}

HXPopupAdvertView::~HXPopupAdvertView()
{
    // The web view is shared and may outlive this object, so its pointer back is cleared.
    if (m_webView)
        m_webView->setDelegate(nullptr);
}

double HXPopupAdvertView::sizeFactor()
{
    return HXAdvertServiceUtils::isIpad() ? 0.6 : 1.0;
}

void HXPopupAdvertView::load()
{
    m_webView->loadHTMLString(m_htmlCode);
}

void HXPopupAdvertView::show()
{
    load();
    // Must come before the button and the web view are placed, because their frames are taken from
    // this one.
    sizeToFitOrientation(false);
    m_closeButton->sizeToFit();
    // 39.75 is the button's 26.5 width plus a 13.25 margin: in a view 320 wide it runs from 280.25
    // to 306.75, which leaves 13.25 on the right. This replaces the size that sizeToFit() gave.
    m_closeButton->setFrame({ frame().size.width - 39.75, 13.25, 26.5, 26.5 });
    m_webView->setFrame(bounds());
    UI::Application::shared().window().addOverlay(shared_from_this(), UI::Window::Level::Popover);
    m_observer = Foundation::NotificationCenter::defaultCenter().addObserver(UI::DeviceOrientationDidChangeNotification,
        [this](Foundation::Notification const&) { deviceOrientationDidChange(); });
}

void HXPopupAdvertView::dismiss(bool animated)
{
    // A second tap during the fade must not start another one or tell the delegate twice.
    if (m_closing)
        return;
    m_closing = true;
    // Held by both lambdas, so the view lives until the fade is over even if its other owners let
    // go of it earlier.
    auto self = std::static_pointer_cast<HXPopupAdvertView>(shared_from_this());
    auto finish = [self](bool) {
        self->m_observer = {};
        // Read when the fade ends, not when it begins, so a delegate cleared in between is not
        // called.
        if (self->m_delegate)
            self->m_delegate->popupAdvertClosed(*self);
        self->removeFromSuperview();
    };
    if (!animated) {
        setAlpha(0);
        finish(true);
        return;
    }
    UI::View::animate(0.3, [self] { self->setAlpha(0); }, finish);
}

void HXPopupAdvertView::closeTap()
{
    dismiss(true);
}

double HXPopupAdvertView::transformForOrientation() const
{
    switch (m_orientation) {
    case UI::InterfaceOrientation::LandscapeRight: return std::numbers::pi / 2;
    case UI::InterfaceOrientation::LandscapeLeft: return 3 * std::numbers::pi / 2;
    case UI::InterfaceOrientation::PortraitUpsideDown: return -std::numbers::pi;
    default: return 0;
    }
}

bool HXPopupAdvertView::shouldRotateToOrientation(UI::InterfaceOrientation orientation) const
{
    // m_orientation is the one last laid out by sizeToFitOrientation(), so a notification that
    // repeats it changes nothing.
    return orientation != m_orientation;
}

void HXPopupAdvertView::sizeToFitOrientation(bool)
{
    // The window already lies in the interface orientation's coordinates, so the frame's sides come
    // out swapped in landscape without turning the view.
    auto& app = UI::Application::shared();
    auto frame = app.applicationFrame();
    m_orientation = app.statusBarOrientation();
    double factor = sizeFactor();
    // Sides are rounded down and the centre up: a tablet frame of 768 by 1004 at (0, 20) gives 460
    // by 602 around (384, 522), so the origin is (154, 221).
    double width = std::floor(frame.size.width * factor);
    double height = std::floor(frame.size.height * factor);
    double centerX = std::ceil(frame.origin.x + frame.size.width / 2);
    double centerY = std::ceil(frame.origin.y + frame.size.height / 2);
    setFrame({ centerX - width / 2, centerY - height / 2, width, height });
}

void HXPopupAdvertView::updateWebOrientation()
{
    if (UI::isPortrait(UI::Application::shared().statusBarOrientation()))
        m_webView->stringByEvaluatingJavaScriptFromString("document.body.removeAttribute('orientation');");
    else
        m_webView->stringByEvaluatingJavaScriptFromString("document.body.setAttribute('orientation', 90);");
}

void HXPopupAdvertView::deviceOrientationDidChange()
{
    auto current = UI::Application::shared().statusBarOrientation();
    if (!shouldRotateToOrientation(current))
        return;
    updateWebOrientation();
    sizeToFitOrientation(true);
}

bool HXPopupAdvertView::shouldStartLoadWithRequest(UI::WebView&, std::string const& url, NavigationType type)
{
    // A tapped link is not loaded in the pop-up. The pop-up closes even when openWebURL() refuses
    // the address.
    if (type == NavigationType::LinkClicked) {
        PromoSupport::openWebURL(url);
        dismiss(true);
        return false;
    }
    // The page itself; nothing else is loaded into the pop-up.
    return url == "about:blank";
}
