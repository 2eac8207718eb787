/*
 * Declares the advert screen as both a view controller and its container's delegate, so page
 * changes and link touches come back to it as indexes into its advert list. update and loadBanners
 * are virtual: a derived screen can fill the pages differently and still share the loading,
 * rotation and back button code.
 */
#pragma once

#include "HXAdsContainerView.h"
#include "HXAdvertObject.h"

#include <ui/Image.h>
#include <ui/ViewController.h>

#include <vector>

namespace UI {
class Button;
}

// The other-apps screen: one page per cached advert, paged by swiping or with the arrows.
class HXAdsViewController : public UI::ViewController, public HXAdsContainerViewDelegate {
public:
    HXAdsViewController();
    std::string className() const override { return "HXAdsViewController"; }

    static std::shared_ptr<HXAdsViewController> adsViewController();

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;
    void willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration) override;
    void containerViewDidShowBannerAtIndex(HXAdsContainerView& container, int index) override;
    void containerViewDidTouchBannerLinkAtIndex(HXAdsContainerView& container, int index) override;
    void layoutPortrait();
    void layoutLandscape();
    // Called at the end of loadView, once the container is in the view. An override that does not
    // reach loadBanners has to unhide the container itself.
    virtual void update();
    virtual void loadBanners();

    float widthForNavigationButtonText(std::string const& text) const;
    UI::ImageRef backNavigationButtonImageForState(unsigned state) const;
    UI::ImageRef navigationButtonImageForState(unsigned state) const;
    // This offset and textHorizontalOffset add up to the 18 written out in
    // backBarButtonItemWithText; change them together.
    float backButtonTextLeftOffset() const { return 12.0f; }
    float textHorizontalOffset() const { return 6.0f; }
    std::shared_ptr<UI::Button> backBarButtonItemWithText(std::string const& text) const;
    void backNavigationButtonTapped();
    void addBackNavigationButtonWithText(std::string const& text);

    std::vector<HXAdvertObject> const& adverts() const { return m_adverts; }
    // Replaces the list only. The pages are not rebuilt, so the new list must match their order.
    void setAdverts(std::vector<HXAdvertObject> adverts) { m_adverts = std::move(adverts); }
    std::shared_ptr<HXAdsContainerView> const& containerView() const { return m_containerView; }

protected:
    // A page for the advert as the plain screen makes it.
    std::shared_ptr<HXBannerView> pageForAdvert(HXAdvertObject const& advert);

    // Made in the constructor, so it can be used before the view is loaded.
    std::shared_ptr<HXAdsContainerView> m_containerView;
    std::vector<HXAdvertObject> m_adverts;
};
