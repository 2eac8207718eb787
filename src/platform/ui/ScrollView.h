#pragma once

#include "View.h"

namespace UI {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) { }
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
};

// A view whose content is larger than itself: the content offset is the bounds' origin. A drag
// moves the content; with paging on it settles on a whole page of the view's width or height. The
// offset stays within the content whatever changes: a new size of the view (a turn), of the content
// or of its insets brings it back inside.
class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {});
    std::string className() const override { return "ScrollView"; }

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(EdgeInsets insets);
    // The largest offset the content allows (never negative).
    Point maximumContentOffset() const;
    void scrollRectToVisible(Rect rect, bool animated);

    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool value) { m_paging = value; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool value) { m_scrollEnabled = value; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool value) { m_bounces = value; }
    bool showsHorizontalScrollIndicator() const { return m_showsH; }
    void setShowsHorizontalScrollIndicator(bool value) { m_showsH = value; }
    bool showsVerticalScrollIndicator() const { return m_showsV; }
    void setShowsVerticalScrollIndicator(bool value) { m_showsV = value; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool value) { m_scrollsToTop = value; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    ScrollViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }

    void touchesBegan(Touch const& touch) override;
    void touchesMoved(Touch const& touch) override;
    void touchesEnded(Touch const& touch) override;
    void touchesCancelled(Touch const& touch) override;
    // Moves the content as a drag of the same length would, within the same bounds, the delegate
    // hearing a drag begin and end; with paging on, a notch's worth turns one page. Taken whenever
    // the content can move along an axis the wheel turns, even where it already lies at its edge.
    bool scrollWheel(Point location, double dx, double dy) override;

protected:
    // Sent after every change of the offset (layout runs again, the delegate hears it).
    virtual void didScroll();
    // Whether the touch that just ended moved the content (a tap when not).
    bool touchMoved() const { return m_moved; }
    void describeDetails(std::string& line) const override;
    // Brings the offset back within the content when the size, the content or the insets change.
    void boundsSizeDidChange(Size oldSize) override;

private:
    Point clamp(Point offset) const;
    void keepOffsetInRange();
    // A paging drag's end: the content settles on the page and the delegate hears it decelerate.
    void settleOnPage(Point target);
    Size m_contentSize;
    EdgeInsets m_contentInset;
    bool m_paging { false };
    bool m_scrollEnabled { true };
    bool m_bounces { true };
    bool m_showsH { true };
    bool m_showsV { true };
    bool m_scrollsToTop { true };
    bool m_tracking { false };
    bool m_dragging { false };
    bool m_decelerating { false };
    bool m_moved { false };
    Point m_touchStart;
    Point m_offsetStart;
    // A paging view's wheel travel not yet a page's turn.
    Point m_wheelTravel;
    ScrollViewDelegate* m_delegate { nullptr };
};

}
