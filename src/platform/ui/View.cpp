#include "View.h"

#include "Application.h"
#include "Painter.h"
#include "Window.h"

#include <foundation/RunLoop.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace UI {

static uint64_t s_changeCount = 1;

uint64_t View::changeCount() { return s_changeCount; }
void View::noteChange() { ++s_changeCount; }

Point Touch::locationIn(View const* view) const
{
    if (!view)
        return locationInWindow;
    return view->convertPointFrom(locationInWindow, nullptr);
}

View::View(Rect frame)
    : m_frame(frame)
{
}

View::~View()
{
    for (auto& child : m_subviews)
        child->m_superview = nullptr;
}

void View::setFrame(Rect frame)
{
    Size oldSize = m_frame.size;
    if (frame == m_frame)
        return;
    m_frame = frame;
    noteChange();
    if (!(oldSize == frame.size))
        boundsSizeDidChange(oldSize);
}

void View::setBounds(Rect bounds)
{
    Size oldSize = m_frame.size;
    m_boundsOrigin = bounds.origin;
    // The centre stays where it is when the bounds change size.
    if (!(bounds.size == oldSize)) {
        Point c = center();
        m_frame = { c.x - bounds.size.width / 2, c.y - bounds.size.height / 2, bounds.size.width, bounds.size.height };
        boundsSizeDidChange(oldSize);
    }
    noteChange();
}

void View::setCenter(Point c)
{
    setFrame({ c.x - m_frame.width() / 2, c.y - m_frame.height() / 2, m_frame.width(), m_frame.height() });
}

void View::boundsSizeDidChange(Size oldSize)
{
    if (m_autoresizesSubviews)
        resizeSubviews(oldSize);
    setNeedsLayout();
}

void View::resizeSubviews(Size oldSize)
{
    auto children = m_subviews;
    for (auto& child : children)
        child->autoresize(oldSize, m_frame.size);
}

// Distributes a change of the superview's size among the flexible parts of one axis, in proportion
// to their current sizes (equally when they are all zero).
static void distribute(double delta, bool flexLead, bool flexSize, bool flexTrail, double& lead, double& size, double trail)
{
    if (!flexLead && !flexSize && !flexTrail)
        return;
    double parts[3] = { flexLead ? std::max(lead, 0.0) : 0, flexSize ? std::max(size, 0.0) : 0, flexTrail ? std::max(trail, 0.0) : 0 };
    bool flex[3] = { flexLead, flexSize, flexTrail };
    double sum = parts[0] + parts[1] + parts[2];
    double share[3] {};
    if (sum > 0) {
        for (int i = 0; i < 3; ++i)
            share[i] = delta * parts[i] / sum;
    } else {
        int n = flexLead + flexSize + flexTrail;
        for (int i = 0; i < 3; ++i)
            share[i] = flex[i] ? delta / n : 0;
    }
    lead += share[0];
    size += share[1];
}

void View::autoresize(Size oldSuper, Size newSuper)
{
    unsigned m = m_autoresizingMask;
    if (m == AutoresizingNone)
        return;
    Rect f = m_frame;
    double x = f.x(), w = f.width(), y = f.y(), h = f.height();
    distribute(newSuper.width - oldSuper.width, m & FlexibleLeftMargin, m & FlexibleWidth, m & FlexibleRightMargin, x, w, oldSuper.width - f.maxX());
    distribute(newSuper.height - oldSuper.height, m & FlexibleTopMargin, m & FlexibleHeight, m & FlexibleBottomMargin, y, h, oldSuper.height - f.maxY());
    setFrame({ x, y, std::max(w, 0.0), std::max(h, 0.0) });
}

void View::setBackgroundColor(Color color)
{
    m_backgroundColor = std::move(color);
    noteChange();
}

void View::setAlpha(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    noteChange();
}

void View::setHidden(bool hidden)
{
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    if (hidden && isFirstResponder())
        resignFirstResponder();
    noteChange();
}

void View::setClipsToBounds(bool value)
{
    m_clipsToBounds = value;
    noteChange();
}

void View::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    noteChange();
}

void View::setCornerRadius(double r)
{
    m_cornerRadius = r;
    noteChange();
}

void View::setBorder(double width, Color color)
{
    m_borderWidth = width;
    m_borderColor = std::move(color);
    noteChange();
}

void View::addSubview(std::shared_ptr<View> view)
{
    insertSubview(std::move(view), m_subviews.size());
}

void View::insertSubview(std::shared_ptr<View> view, size_t index)
{
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    if (view->m_superview == this) {
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        size_t current = size_t(it - m_subviews.begin());
        m_subviews.erase(it);
        if (index > current)
            --index;
        m_subviews.insert(m_subviews.begin() + std::min(index, m_subviews.size()), view);
        noteChange();
        return;
    }
    Window* oldWindow = view->window();
    view->willMoveToSuperview(this);
    if (view->m_superview)
        view->m_superview->detach(view.get());
    view->m_superview = this;
    m_subviews.insert(m_subviews.begin() + std::min(index, m_subviews.size()), view);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    if (oldWindow != view->window())
        view->notifyMovedToWindow();
    noteChange();
}

void View::insertSubviewBelow(std::shared_ptr<View> view, View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto const& v) { return v.get() == sibling; });
    insertSubview(std::move(view), it == m_subviews.end() ? 0 : size_t(it - m_subviews.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto const& v) { return v.get() == sibling; });
    insertSubview(std::move(view), it == m_subviews.end() ? m_subviews.size() : size_t(it - m_subviews.begin()) + 1);
}

void View::bringSubviewToFront(View* view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto const& v) { return v.get() == view; });
    if (it == m_subviews.end())
        return;
    auto keep = *it;
    m_subviews.erase(it);
    m_subviews.push_back(keep);
    noteChange();
}

void View::sendSubviewToBack(View* view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto const& v) { return v.get() == view; });
    if (it == m_subviews.end())
        return;
    auto keep = *it;
    m_subviews.erase(it);
    m_subviews.insert(m_subviews.begin(), keep);
    noteChange();
}

void View::exchangeSubviews(size_t a, size_t b)
{
    if (a < m_subviews.size() && b < m_subviews.size()) {
        std::swap(m_subviews[a], m_subviews[b]);
        noteChange();
    }
}

void View::detach(View* child)
{
    willRemoveSubview(child);
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto const& v) { return v.get() == child; });
    if (it != m_subviews.end())
        m_subviews.erase(it);
    child->m_superview = nullptr;
}

void View::removeFromSuperview()
{
    if (!m_superview)
        return;
    // Keep this view alive until the call returns, even when the superview held the last reference.
    auto self = shared_from_this();
    Window* oldWindow = window();
    if (oldWindow && isFirstResponder())
        resignFirstResponder();
    if (oldWindow) {
        // A descendant that was the first responder leaves the window with us.
        View* responder = Application::shared().firstResponder();
        if (responder && responder->isDescendantOf(this))
            responder->resignFirstResponder();
    }
    willMoveToSuperview(nullptr);
    m_superview->detach(this);
    didMoveToSuperview();
    if (oldWindow)
        notifyMovedToWindow();
    noteChange();
}

void View::notifyMovedToWindow()
{
    didMoveToWindow();
    auto children = m_subviews;
    for (auto& child : children)
        child->notifyMovedToWindow();
}

bool View::isDescendantOf(View const* view) const
{
    for (View const* v = this; v; v = v->m_superview) {
        if (v == view)
            return true;
    }
    return false;
}

View* View::viewWithTag(int tag)
{
    if (m_tag == tag)
        return this;
    for (auto& child : m_subviews) {
        if (View* found = child->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

Window* View::window() const
{
    View const* v = this;
    while (v->m_superview)
        v = v->m_superview;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

void View::setNeedsLayout()
{
    m_needsLayout = true;
    noteChange();
}

void View::layoutIfNeeded()
{
    if (m_needsLayout) {
        m_needsLayout = false;
        layoutSubviews();
    }
    auto children = m_subviews;
    for (auto& child : children)
        child->layoutIfNeeded();
}

void View::sizeToFit()
{
    Size s = sizeThatFits(m_frame.size);
    setFrame({ m_frame.origin, s });
}

void View::setNeedsDisplay() { noteChange(); }

std::shared_ptr<Image> View::snapshotImage(double scale)
{
    layoutIfNeeded();
    return Painter::renderImage(m_frame.size, scale, [this](Painter& painter) {
        painter.translate(-m_frame.x(), -m_frame.y());
        drawHierarchy(painter);
    });
}

void View::drawHierarchy(Painter& painter)
{
    if (m_hidden || m_alpha <= 0.001)
        return;
    // Views wholly outside what is being drawn (scrolled away, off the page) cost nothing.
    if ((m_clipsToBounds || m_subviews.empty()) && !painter.isVisible(m_frame.insetBy(-4, -4)))
        return;
    painter.save();
    painter.translate(m_frame.x(), m_frame.y());
    bool layer = m_alpha < 0.999;
    if (layer)
        painter.beginLayer();
    Rect local { 0, 0, m_frame.width(), m_frame.height() };
    if (m_cornerRadius > 0)
        painter.fillRoundedRect(local, m_cornerRadius, m_backgroundColor);
    else
        painter.fillRect(local, m_backgroundColor);
    if (m_clipsToBounds)
        painter.clipTo(local);
    painter.translate(-m_boundsOrigin.x, -m_boundsOrigin.y);
    draw(painter, bounds());
    if (drawHook)
        drawHook(*this, painter);
    for (auto& child : m_subviews)
        child->drawHierarchy(painter);
    painter.translate(m_boundsOrigin.x, m_boundsOrigin.y);
    if (m_borderWidth > 0) {
        if (m_cornerRadius > 0)
            painter.strokeRoundedRect(local, m_cornerRadius, m_borderColor, m_borderWidth);
        else
            painter.strokeRect(local, m_borderColor, m_borderWidth);
    }
    if (layer)
        painter.endLayer(m_alpha);
    painter.restore();
}

bool View::acceptsTouches() const
{
    return m_userInteractionEnabled && !m_hidden && m_alpha > 0.01;
}

bool View::pointInside(Point point) const
{
    return bounds().contains(point);
}

View* View::hitTest(Point point)
{
    if (!acceptsTouches() || !pointInside(point))
        return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View* child = it->get();
        Point p { point.x - child->m_frame.x() + child->m_boundsOrigin.x, point.y - child->m_frame.y() + child->m_boundsOrigin.y };
        if (View* hit = child->hitTest(p))
            return hit;
    }
    return this;
}

void View::touchesBegan(Touch const& touch)
{
    if (m_superview)
        m_superview->touchesBegan(touch);
}

void View::touchesMoved(Touch const& touch)
{
    if (m_superview)
        m_superview->touchesMoved(touch);
}

void View::touchesEnded(Touch const& touch)
{
    if (m_superview)
        m_superview->touchesEnded(touch);
}

void View::touchesCancelled(Touch const& touch)
{
    if (m_superview)
        m_superview->touchesCancelled(touch);
}

bool View::becomeFirstResponder()
{
    if (!canBecomeFirstResponder())
        return false;
    return Application::shared().makeFirstResponder(this);
}

bool View::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    return Application::shared().makeFirstResponder(nullptr);
}

bool View::isFirstResponder() const
{
    return Application::shared().firstResponder() == this;
}

bool View::endEditing(bool)
{
    View* responder = Application::shared().firstResponder();
    if (responder && responder->isDescendantOf(this))
        return responder->resignFirstResponder();
    return true;
}

static Point toRoot(View const* view, Point p)
{
    for (View const* v = view; v; v = v->superview()) {
        p.x += v->frame().x() - v->bounds().x();
        p.y += v->frame().y() - v->bounds().y();
    }
    return p;
}

static Point fromRoot(View const* view, Point p)
{
    std::vector<View const*> chain;
    for (View const* v = view; v; v = v->superview())
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        p.x -= (*it)->frame().x() - (*it)->bounds().x();
        p.y -= (*it)->frame().y() - (*it)->bounds().y();
    }
    return p;
}

Point View::convertPoint(Point point, View const* to) const
{
    Point inRoot = toRoot(this, point);
    return to ? fromRoot(to, inRoot) : inRoot;
}

Point View::convertPointFrom(Point point, View const* from) const
{
    Point inRoot = from ? toRoot(from, point) : point;
    return fromRoot(this, inRoot);
}

Rect View::convertRect(Rect rect, View const* to) const
{
    return { convertPoint(rect.origin, to), rect.size };
}

Rect View::convertRectFrom(Rect rect, View const* from) const
{
    return { convertPointFrom(rect.origin, from), rect.size };
}

void View::animate(double duration, std::function<void()> const& animations, std::function<void(bool)> completion)
{
    animate(duration, 0, animations, std::move(completion));
}

void View::animate(double duration, double delay, std::function<void()> const& animations, std::function<void(bool)> completion)
{
    auto& loop = Foundation::RunLoop::main();
    if (delay > 0) {
        loop.performAfterDelay(delay, [=] { animate(duration, 0, animations, completion); });
        return;
    }
    if (animations)
        animations();
    if (completion)
        loop.performAfterDelay(std::max(duration, 0.0), [completion] { completion(true); });
}

static std::string number(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", std::round(v * 100) / 100);
    return buffer;
}

std::string View::describe() const
{
    std::string line = className() + " {" + number(m_frame.x()) + ", " + number(m_frame.y()) + ", " + number(m_frame.width()) + ", " + number(m_frame.height()) + "}";
    if (m_tag)
        line += " tag=" + std::to_string(m_tag);
    if (m_hidden)
        line += " hidden";
    if (m_alpha < 1)
        line += " alpha=" + number(m_alpha);
    if (!m_userInteractionEnabled)
        line += " no-touch";
    describeDetails(line);
    return line;
}

}
