/*
 * Declares the paging container and the delegate it reports to. The owner fills bannerViews() and
 * lets a layout pass or updateScrollView() place the pages; from then on the container listens to
 * its scroll view and to the pages, and passes page changes and link touches on by index.
 */
#pragma once

#include "HXBannerView.h"

#include <ui/ScrollView.h>

#include <vector>

namespace UI {
class Button;
}
class HXAdsContainerView;

// Each method optional.
class HXAdsContainerViewDelegate {
public:
    virtual ~HXAdsContainerViewDelegate() = default;
    // Called after each finished movement, even when it ended on the page it started from.
    virtual void containerViewDidShowBannerAtIndex(HXAdsContainerView&, int) { }
    virtual void containerViewDidTouchBannerLinkAtIndex(HXAdsContainerView&, int) { }
};

// A paging scroll view of pages with a left and a right arrow.
class HXAdsContainerView : public UI::View, public UI::ScrollViewDelegate, public HXBannerViewDelegate {
public:
    HXAdsContainerView();
    explicit HXAdsContainerView(UI::Rect frame);
    std::string className() const override { return "HXAdsContainerView"; }

    void layoutSubviews() override;
    void scrollViewWillBeginDragging(UI::ScrollView&) override;
    void scrollViewDidEndDecelerating(UI::ScrollView&) override;
    void scrollViewDidEndScrollingAnimation(UI::ScrollView&) override;
    void linkButtonTouchedInBannerView(HXBannerView& page) override;
    void updateBanner();
    void updateScrollView();
    void updateButtons();
    void layoutPortrait();
    void layoutLandscape();
    void leftButtonTouched();
    void rightButtonTouched();

    std::shared_ptr<UI::ScrollView> const& scrollView() const { return m_scrollView; }
    std::shared_ptr<UI::Button> const& leftButton() const { return m_leftButton; }
    std::shared_ptr<UI::Button> const& rightButton() const { return m_rightButton; }
    // Handed out for changing: the scroll view shows a change only after the next
    // updateScrollView().
    std::vector<std::shared_ptr<HXBannerView>>& bannerViews() { return m_bannerViews; }
    int currentPageIndex() const { return m_currentPageIndex; }
    bool isPaging() const { return m_isPaging; }
    HXAdsContainerViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(HXAdsContainerViewDelegate* delegate) { m_delegate = delegate; }

private:
    void placeArrows(double y);
    std::shared_ptr<UI::ScrollView> m_scrollView;
    std::shared_ptr<UI::Button> m_leftButton;
    std::shared_ptr<UI::Button> m_rightButton;
    std::vector<std::shared_ptr<HXBannerView>> m_bannerViews;
    // Changes when a movement ends, not while it runs.
    int m_currentPageIndex { 0 };
    // True from the start of a drag or arrow press until updateBanner(); it holds layout back
    // meanwhile.
    bool m_isPaging { false };
    // Not owned: the delegate must outlive this view or be reset to null first.
    HXAdsContainerViewDelegate* m_delegate { nullptr };
};
