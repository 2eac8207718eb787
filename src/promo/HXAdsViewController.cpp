/*
 * Builds one page per cached advert and keeps the navigation title in step with the page on show.
 * Loading the view attaches the container and calls update, which reads the cache through
 * HXAdvertService::getAdverts and rebuilds the pages. The advert list and the container's page
 * list are filled in the same order, so an index reported by the container picks its advert
 * straight from m_adverts. The remaining methods pass rotation on to the container and make the
 * back button from stretched pictures and a measured text width.
 */
#include "HXAdsViewController.h"

#include "HXAdvertService.h"
#include "HXAdvertServiceUtils.h"
#include "PromoSupport.h"

#include <screens/HXNavigationButtons.h>

#include <foundation/Bundle.h>
#include <foundation/Strings.h>
#include <ui/Application.h>
#include <ui/BarButtonItem.h>
#include <ui/Button.h>
#include <ui/NavigationController.h>

HXAdsViewController::HXAdsViewController()
{
    m_containerView = std::make_shared<HXAdsContainerView>();
    m_containerView->setAutoresizingMask(UI::View::FlexibleSize);
    m_containerView->setDelegate(this);
    // Stays hidden until loadBanners has put the pages in.
    m_containerView->setHidden(true);
}

std::shared_ptr<HXAdsViewController> HXAdsViewController::adsViewController()
{
    return std::make_shared<HXAdsViewController>();
}

void HXAdsViewController::loadView()
{
    UI::ViewController::loadView();
    // The custom back button is added only when the bundle has this picture; otherwise the left
    // bar item is left as it is.
    if (Foundation::Bundle::pathForResource("base_navigation_button_highlighted"))
        addBackNavigationButtonWithText(Foundation::Strings::localized("BackButtonTitle"));
    m_containerView->setFrame(view()->bounds());
    view()->addSubview(m_containerView);
    update();
}

bool HXAdsViewController::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    return HXAdvertServiceUtils::isIpad() || orientation == UI::InterfaceOrientation::Portrait;
}

void HXAdsViewController::willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration)
{
    UI::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    if (UI::isPortrait(orientation))
        layoutPortrait();
    else
        layoutLandscape();
}

void HXAdsViewController::layoutPortrait() { m_containerView->layoutPortrait(); }
void HXAdsViewController::layoutLandscape() { m_containerView->layoutLandscape(); }

void HXAdsViewController::update()
{
    loadBanners();
    // Read after loadBanners, which replaces m_adverts. With no adverts the title keeps its
    // earlier value.
    if (!m_adverts.empty())
        navigationItem().setTitle(m_adverts.front().advertHeader);
}

std::shared_ptr<HXBannerView> HXAdsViewController::pageForAdvert(HXAdvertObject const& advert)
{
    auto page = std::make_shared<HXBannerView>();
    // The container, not this controller, is the page's delegate. The controller hears about pages
    // by index, through the container's own delegate calls.
    page->setDelegate(m_containerView.get());
    page->setTitle(advert.advertHeader);
    page->setDescription(advert.advertText);
    // The orientation is read at each call, so a picture that arrives after a rotation is laid out
    // for the new orientation.
    auto layOut = [](HXBannerView& page) {
        if (UI::isPortrait(UI::Application::shared().statusBarOrientation()))
            page.layoutPortrait();
        else
            page.layoutLandscape();
    };
    // The pictures are decoded off the window's thread; the page is laid out again as each comes.
    std::weak_ptr<HXBannerView> weak = page;
    if (advert.portraitImage) {
        // The callback holds the page weakly: a page dropped by a reload before its picture is
        // ready is not kept alive, and the picture is then ignored.
        UI::Image::loadFromFile(*advert.portraitImage, [weak, layOut](std::shared_ptr<UI::Image const> image) {
            if (auto page = weak.lock()) {
                page->setPortraitImage(std::move(image));
                layOut(*page);
            }
        });
    }
    if (advert.landscapeImage) {
        UI::Image::loadFromFile(*advert.landscapeImage, [weak, layOut](std::shared_ptr<UI::Image const> image) {
            if (auto page = weak.lock()) {
                page->setLandscapeImage(std::move(image));
                layOut(*page);
            }
        });
    }
    // Lays the page out at once with its texts, without waiting for a picture.
    layOut(*page);
    return page;
}

void HXAdsViewController::loadBanners()
{
    m_adverts = HXAdvertService::getAdverts();
    auto& pages = m_containerView->bannerViews();
    // Clearing the list only drops its references, so each old page is first taken out of its
    // superview.
    for (auto const& page : pages)
        page->removeFromSuperview();
    pages.clear();
    for (auto const& advert : m_adverts)
        pages.push_back(pageForAdvert(advert));
    m_containerView->updateScrollView();
    m_containerView->setHidden(false);
}

void HXAdsViewController::containerViewDidShowBannerAtIndex(HXAdsContainerView&, int index)
{
    // The sign is tested before the cast, because -1 as size_t would be a huge number. With three
    // adverts the indexes 0 to 2 pass.
    if (index < 0 || size_t(index) >= m_adverts.size())
        return;
    navigationItem().setTitle(m_adverts[size_t(index)].advertHeader);
}

void HXAdsViewController::containerViewDidTouchBannerLinkAtIndex(HXAdsContainerView&, int index)
{
    if (index < 0 || size_t(index) >= m_adverts.size())
        return;
    auto const& advert = m_adverts[size_t(index)];
    // buyUrl may be unset, so the link text as received goes along with it.
    PromoSupport::openServiceLink(advert.buyUrl, advert.buyLink);
}

float HXAdsViewController::widthForNavigationButtonText(std::string const& text) const
{
    return text.empty() ? 0 : HXNavigationButtons::textWidth(text, 120);
}

UI::ImageRef HXAdsViewController::backNavigationButtonImageForState(unsigned state) const
{
    auto image = UI::Image::imageNamed(state == UI::Control::Highlighted ? "base_back_navigation_button_highlighted.png"
                                                                        : "base_back_navigation_button_normal.png");
    // A missing picture gives a null image instead of a call through a null pointer.
    return image ? image->stretchableImage(14, 0) : nullptr;
}

UI::ImageRef HXAdsViewController::navigationButtonImageForState(unsigned state) const
{
    auto image = UI::Image::imageNamed(state == UI::Control::Highlighted ? "base_navigation_button_highlighted.png"
                                                                        : "base_navigation_button_normal.png");
    return image ? image->stretchableImage(14, 0) : nullptr;
}

std::shared_ptr<UI::Button> HXAdsViewController::backBarButtonItemWithText(std::string const& text) const
{
    // Both truncations keep the width whole: a measured 43.7 becomes 43, and 43 + 18 gives 61. The
    // 18 is room for the two text offsets passed below, 12 and 6.
    double width = std::trunc(std::trunc(widthForNavigationButtonText(text)) + 18);
    return HXNavigationButtons::makeButton(text, backNavigationButtonImageForState(UI::Control::Normal),
        backNavigationButtonImageForState(UI::Control::Highlighted), { 0, backButtonTextLeftOffset(), 0, textHorizontalOffset() }, true, width);
}

void HXAdsViewController::backNavigationButtonTapped()
{
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void HXAdsViewController::addBackNavigationButtonWithText(std::string const& text)
{
    auto button = backBarButtonItemWithText(text);
    // The handler keeps a plain pointer to this controller, so the button must not be used after
    // the controller is gone.
    button->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { backNavigationButtonTapped(); });
    navigationItem().setLeftBarButtonItem(std::make_shared<UI::BarButtonItem>(button));
}
