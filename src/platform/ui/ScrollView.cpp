#include "ScrollView.h"

#include "WebView.h"

#include <foundation/RunLoop.h>

#include <cmath>

namespace UI {

static constexpr double DragThreshold = 10;
static constexpr double SettleDuration = 0.3;

ScrollView::ScrollView(Rect frame)
    : View(frame)
{
    setClipsToBounds(true);
}

void ScrollView::setContentSize(Size size)
{
    m_contentSize = size;
    setNeedsLayout();
    keepOffsetInRange();
}

void ScrollView::setContentInset(EdgeInsets insets)
{
    m_contentInset = insets;
    setNeedsLayout();
    keepOffsetInRange();
}

void ScrollView::boundsSizeDidChange(Size oldSize)
{
    View::boundsSizeDidChange(oldSize);
    keepOffsetInRange();
}

// An offset left beyond the content by a turn, a new size or a smaller content would show the
// content shifted, with nothing that scrolls it back until the next drag.
void ScrollView::keepOffsetInRange()
{
    Point offset = contentOffset();
    Point inside = clamp(offset);
    if (!(inside == offset))
        setContentOffset(inside);
}

Point ScrollView::maximumContentOffset() const
{
    double maxX = std::max(-m_contentInset.left, m_contentSize.width + m_contentInset.right - bounds().width());
    double maxY = std::max(-m_contentInset.top, m_contentSize.height + m_contentInset.bottom - bounds().height());
    return { maxX, maxY };
}

Point ScrollView::clamp(Point offset) const
{
    Point maxOffset = maximumContentOffset();
    return { std::clamp(offset.x, -m_contentInset.left, maxOffset.x), std::clamp(offset.y, -m_contentInset.top, maxOffset.y) };
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    Rect b = bounds();
    if (b.origin == offset)
        return;
    b.origin = offset;
    setBounds(b);
    didScroll();
    if (animated) {
        std::weak_ptr<View> weak = weak_from_this();
        Foundation::RunLoop::main().performAfterDelay(SettleDuration, [weak] {
            if (auto self = std::static_pointer_cast<ScrollView>(weak.lock()); self && self->m_delegate)
                self->m_delegate->scrollViewDidEndScrollingAnimation(*self);
        });
    }
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated)
{
    Rect b = bounds();
    Point offset = b.origin;
    if (rect.maxX() > b.maxX())
        offset.x = rect.maxX() - b.width();
    if (rect.minX() < offset.x)
        offset.x = rect.minX();
    if (rect.maxY() > b.maxY())
        offset.y = rect.maxY() - b.height();
    if (rect.minY() < offset.y)
        offset.y = rect.minY();
    setContentOffset(clamp(offset), animated);
}

void ScrollView::didScroll()
{
    setNeedsLayout();
    // A page inside what scrolled has other pictures near its sight now, with or without a drawing.
    WebView::scrolled(*this);
    if (m_delegate)
        m_delegate->scrollViewDidScroll(*this);
}

void ScrollView::touchesBegan(Touch const& touch)
{
    m_tracking = true;
    m_dragging = false;
    m_moved = false;
    m_touchStart = touch.locationInWindow;
    m_offsetStart = contentOffset();
}

void ScrollView::touchesMoved(Touch const& touch)
{
    if (!m_tracking || !m_scrollEnabled)
        return;
    Point delta = touch.locationInWindow - m_touchStart;
    if (!m_dragging) {
        // Past the threshold, not at it: the application hands a drag that began on a view inside
        // this one over to it at the same distance, before the drag starts here.
        if (std::hypot(delta.x, delta.y) <= DragThreshold)
            return;
        m_dragging = true;
        m_moved = true;
        if (m_delegate)
            m_delegate->scrollViewWillBeginDragging(*this);
    }
    setContentOffset(clamp({ m_offsetStart.x - delta.x, m_offsetStart.y - delta.y }));
}

void ScrollView::touchesEnded(Touch const& touch)
{
    if (!m_tracking)
        return;
    touchesMoved(touch);
    m_tracking = false;
    if (!m_dragging)
        return;
    m_dragging = false;
    if (!m_paging) {
        if (m_delegate)
            m_delegate->scrollViewDidEndDragging(*this, false);
        return;
    }
    Rect b = bounds();
    Point offset = contentOffset();
    Point delta = touch.locationInWindow - m_touchStart;
    // A page turns once the drag has gone a fifth of the way, in the direction of the drag.
    auto settle = [](double start, double current, double moved, double page) {
        if (page <= 0)
            return current;
        double startPage = std::round(start / page);
        if (moved < -page / 5)
            return (startPage + 1) * page;
        if (moved > page / 5)
            return (startPage - 1) * page;
        return startPage * page;
    };
    settleOnPage(clamp({ settle(m_offsetStart.x, offset.x, delta.x, b.width()), settle(m_offsetStart.y, offset.y, delta.y, b.height()) }));
}

void ScrollView::settleOnPage(Point target)
{
    m_decelerating = true;
    setContentOffset(target);
    if (m_delegate)
        m_delegate->scrollViewDidEndDragging(*this, true);
    std::weak_ptr<View> weak = weak_from_this();
    Foundation::RunLoop::main().performAfterDelay(SettleDuration, [weak] {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!self)
            return;
        self->m_decelerating = false;
        if (self->m_delegate)
            self->m_delegate->scrollViewDidEndDecelerating(*self);
    });
}

void ScrollView::touchesCancelled(Touch const&)
{
    bool wasDragging = m_dragging;
    m_tracking = false;
    m_dragging = false;
    // A drag that is cut short still ends, so whoever hid something for it can show it again.
    if (wasDragging && m_delegate)
        m_delegate->scrollViewDidEndDragging(*this, false);
}

bool ScrollView::scrollWheel(Point, double dx, double dy)
{
    if (!m_scrollEnabled)
        return false;
    Point least { -m_contentInset.left, -m_contentInset.top };
    Point most = maximumContentOffset();
    bool alongX = dx != 0 && most.x > least.x;
    bool alongY = dy != 0 && most.y > least.y;
    if (!alongX && !alongY)
        return false;
    // A finger already on the content leads it.
    if (m_tracking)
        return true;
    Point offset = contentOffset();
    Point target = offset;
    if (!m_paging) {
        target = clamp({ offset.x + (alongX ? dx : 0), offset.y + (alongY ? dy : 0) });
    } else {
        // A notch turns one page; a touchpad's small steps add up to one.
        m_wheelTravel = { alongX ? m_wheelTravel.x + dx : 0, alongY ? m_wheelTravel.y + dy : 0 };
        Rect b = bounds();
        auto turn = [](double& travel, double current, double page) {
            if (page <= 0 || std::abs(travel) < WheelStep)
                return current;
            double next = (std::round(current / page) + (travel > 0 ? 1 : -1)) * page;
            travel = 0;
            return next;
        };
        target = clamp({ turn(m_wheelTravel.x, offset.x, b.width()), turn(m_wheelTravel.y, offset.y, b.height()) });
    }
    if (target == offset)
        return true;
    if (m_delegate)
        m_delegate->scrollViewWillBeginDragging(*this);
    if (m_paging) {
        settleOnPage(target);
        return true;
    }
    setContentOffset(target);
    if (m_delegate)
        m_delegate->scrollViewDidEndDragging(*this, false);
    return true;
}

void ScrollView::describeDetails(std::string& line) const
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, " content={%g, %g} offset={%g, %g}", m_contentSize.width, m_contentSize.height, contentOffset().x, contentOffset().y);
    line += buffer;
}

}
