/*
 * Lays out pages side by side in a paging scroll view and keeps the arrows, the page index and the
 * delegate in step with it. A drag or an arrow press marks the view as paging and disables both
 * arrows; the scroll view's end callbacks then run updateBanner(), which works out the page from
 * the offset, enables the arrows again and tells the delegate. Layout passes place everything from
 * the stored index and stand aside while paging.
 */
#include "HXAdsContainerView.h"

#include "HXAdvertServiceUtils.h"

#include <foundation/Strings.h>
#include <ui/Application.h>
#include <ui/Button.h>
#include <ui/Image.h>

#include <algorithm>
#include <cmath>

HXAdsContainerView::HXAdsContainerView()
    : UI::View(UI::Rect { {}, UI::Application::shared().screenSize() })
{
    m_scrollView = std::make_shared<UI::ScrollView>(bounds());
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setDelegate(this);
    addSubview(m_scrollView);

    bool pad = HXAdvertServiceUtils::isIpad();
    auto arrow = [](std::string const& name, unsigned mask, std::function<void()> action) {
        auto button = std::make_shared<UI::Button>();
        button->setImage(UI::Image::imageNamed(name));
        button->sizeToFit();
        button->setAutoresizingMask(mask);
        button->addTarget(UI::Control::TouchUpInside, [action = std::move(action)](UI::Control&) { action(); });
        return button;
    };
    m_leftButton = arrow(pad ? "hxads_left_ipad.png" : "hxads_left.png", FlexibleRightMargin, [this] { leftButtonTouched(); });
    m_rightButton = arrow(pad ? "hxads_right_ipad.png" : "hxads_right.png", FlexibleLeftMargin, [this] { rightButtonTouched(); });
    m_leftButton->setAccessibilityLabel(Foundation::Strings::localized("PreviousButtonTitle"));
    m_rightButton->setAccessibilityLabel(Foundation::Strings::localized("NextButtonTitle"));
    addSubview(m_leftButton);
    addSubview(m_rightButton);
    // Both arrows must exist by now, because placing them dereferences them. The page list is
    // still empty, so this call positions the arrows and nothing else.
    layoutPortrait();
}

HXAdsContainerView::HXAdsContainerView(UI::Rect frame)
    : HXAdsContainerView()
{
    setFrame(frame);
}

void HXAdsContainerView::layoutSubviews()
{
    // During a movement m_currentPageIndex still holds the old page, so updateScrollView() would
    // throw the offset back to it in mid-scroll.
    if (!m_isPaging)
        updateScrollView();
}

void HXAdsContainerView::updateScrollView()
{
    m_scrollView->setFrame(bounds());
    double width = m_scrollView->frame().size.width;
    double height = m_scrollView->frame().size.height;
    m_scrollView->setContentSize({ width * double(m_bannerViews.size()), height });
    // Page i starts at i * width: at a width of 320 the third page lies at 640. A page newly put
    // in the list becomes a subview here, so adding one takes no more than a layout pass.
    for (size_t i = 0; i < m_bannerViews.size(); ++i) {
        m_bannerViews[i]->setFrame({ double(i) * width, 0, width, height });
        if (m_bannerViews[i]->superview() != m_scrollView.get())
            m_scrollView->addSubview(m_bannerViews[i]);
    }
    m_scrollView->setContentOffset({ double(m_currentPageIndex) * width, 0 });
    updateButtons();
}

void HXAdsContainerView::updateButtons()
{
    double x = m_scrollView->contentOffset().x;
    // With three pages of 320 the content is 960 wide: offset 0 hides the left arrow, and offset
    // 640 hides the right one because 640 + 320 reaches the end. With no pages both are hidden.
    m_leftButton->setHidden(x <= 0);
    m_rightButton->setHidden(x + m_scrollView->frame().size.width >= m_scrollView->contentSize().width);
    m_leftButton->setEnabled(true);
    m_rightButton->setEnabled(true);
}

void HXAdsContainerView::scrollViewWillBeginDragging(UI::ScrollView&)
{
    m_isPaging = true;
    m_leftButton->setEnabled(false);
    m_rightButton->setEnabled(false);
}

void HXAdsContainerView::scrollViewDidEndDecelerating(UI::ScrollView&)
{
    updateBanner();
    m_scrollView->setScrollEnabled(true);
}

void HXAdsContainerView::scrollViewDidEndScrollingAnimation(UI::ScrollView&)
{
    updateBanner();
    m_scrollView->setScrollEnabled(true);
}

void HXAdsContainerView::updateBanner()
{
    m_isPaging = false;
    double width = m_scrollView->frame().size.width;
    // An offset of 640 at width 320 gives page 2; a view without width counts as page 0 instead of
    // dividing by zero. The index is set before the delegate call, so a delegate that reads
    // currentPageIndex() gets the new page.
    m_currentPageIndex = width > 0 ? int(std::trunc(m_scrollView->contentOffset().x / width)) : 0;
    updateButtons();
    if (m_delegate)
        m_delegate->containerViewDidShowBannerAtIndex(*this, m_currentPageIndex);
}

void HXAdsContainerView::linkButtonTouchedInBannerView(HXBannerView& page)
{
    // Pages are matched by address, and a page that is not in the list is ignored.
    auto found = std::find_if(m_bannerViews.begin(), m_bannerViews.end(), [&](auto const& member) { return member.get() == &page; });
    if (found != m_bannerViews.end() && m_delegate)
        m_delegate->containerViewDidTouchBannerLinkAtIndex(*this, int(found - m_bannerViews.begin()));
}

void HXAdsContainerView::placeArrows(double y)
{
    double inset = HXAdvertServiceUtils::isIpad() ? 70 : 30;
    m_leftButton->setCenter({ inset, y });
    m_rightButton->setCenter({ frame().size.width - inset, y });
}

void HXAdsContainerView::layoutPortrait()
{
    placeArrows(HXAdvertServiceUtils::isIpad() ? 450 : 146);
    for (auto const& page : m_bannerViews)
        page->layoutPortrait();
}

void HXAdsContainerView::layoutLandscape()
{
    placeArrows(HXAdvertServiceUtils::isIpad() ? 230 : 146);
    for (auto const& page : m_bannerViews)
        page->layoutLandscape();
}

void HXAdsContainerView::leftButtonTouched()
{
    // Dragging stays off until an end callback turns it on again, so a finger cannot disturb the
    // animated move.
    m_scrollView->setScrollEnabled(false);
    m_isPaging = true;
    m_leftButton->setEnabled(false);
    m_rightButton->setEnabled(false);
    auto offset = m_scrollView->contentOffset();
    m_scrollView->setContentOffset({ offset.x - m_scrollView->frame().size.width, offset.y }, true);
}

void HXAdsContainerView::rightButtonTouched()
{
    m_scrollView->setScrollEnabled(false);
    m_isPaging = true;
    m_leftButton->setEnabled(false);
    m_rightButton->setEnabled(false);
    auto offset = m_scrollView->contentOffset();
    m_scrollView->setContentOffset({ offset.x + m_scrollView->frame().size.width, offset.y }, true);
}
