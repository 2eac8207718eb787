/*
 * Keeps a tree of views and passes geometry, layout, drawing, touches and focus through it. A
 * superview owns its subviews by shared pointers, and they point back with a plain pointer that
 * has to be cleared when the two part. Changes gather in state shared by all views, either as a
 * short list of views to draw again or as the whole window, until takeRedisplay() hands them over.
 * Layout and drawing go from a view to its subviews, back to front, while hit testing asks the
 * front one first. Points pass between views by way of the root.
 */
#include "View.h"

#include "Application.h"
#include "Painter.h"
#include "Window.h"

#include <foundation/RunLoop.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace UI {

// Goes up with every noteChange() and redisplay(), even when the view is already listed, so an
// unchanged value means that nothing was reported in between.
static uint64_t s_changeCount = 1;
// What the window host has not drawn yet: everything, or the drawing of these views.
static bool s_redisplayEverything = true;
// Weak, so that a view waiting here can still be destroyed before the list is taken.
static std::vector<std::weak_ptr<View>> s_redisplayed;
// More views than this to draw again cost more one by one than the whole window does.
static constexpr size_t MostRedisplayed = 16;

uint64_t View::changeCount() { return s_changeCount; }

// For changes that one view's present place does not describe, such as a move, which also uncovers
// the place it left. The list is dropped because drawing everything includes it.
void View::noteChange()
{
    ++s_changeCount;
    s_redisplayEverything = true;
    s_redisplayed.clear();
}

// Hands over what is pending and starts afresh, so a second call straight after the first finds
// nothing to draw.
View::Redisplay View::takeRedisplay()
{
    Redisplay taken { s_redisplayEverything, std::move(s_redisplayed) };
    s_redisplayEverything = false;
    // A vector that was moved from may hold anything valid, so it is emptied explicitly.
    s_redisplayed.clear();
    return taken;
}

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

// Subviews can outlive this view when someone else holds them, and must not keep a pointer to it.
View::~View()
{
    for (auto& child : m_subviews)
        child->m_superview = nullptr;
}

static Size swapped(Size size)
{
    return { size.height, size.width };
}

// The new frame is stored before the subviews are resized, because they read the new bounds. A
// move without a change of size leaves them and the layout alone.
void View::setFrame(Rect frame)
{
    Size oldSize = bounds().size;
    if (frame == m_frame)
        return;
    m_frame = frame;
    noteChange();
    if (!(oldSize == bounds().size))
        boundsSizeDidChange(oldSize);
}

// The origin says which part of the content shows, so changing it alone scrolls. A new size is
// laid around the old centre: a frame of {10, 10, 100, 50} given bounds of 60 by 30 becomes {30,
// 20, 60, 30}.
void View::setBounds(Rect bounds)
{
    Size oldSize = this->bounds().size;
    m_boundsOrigin = bounds.origin;
    // The centre stays where it is when the bounds change size.
    if (!(bounds.size == oldSize)) {
        Point c = center();
        Size size = m_sideways ? swapped(bounds.size) : bounds.size;
        m_frame = { c.x - size.width / 2, c.y - size.height / 2, size.width, size.height };
        boundsSizeDidChange(oldSize);
    }
    noteChange();
}

void View::setRotation(double radians)
{
    if (radians == m_rotation)
        return;
    // The bounds and the centre stay; the frame becomes the turned box.
    Size size = bounds().size;
    // Size and centre are read before the turn is stored, since the bounds depend on m_sideways.
    Point c = center();
    m_rotation = radians;
    // Zero for a quarter turn either way and for any odd number of them, where width and height
    // change places: a frame of {0, 0, 100, 40} turned by 90 degrees becomes {30, -30, 40, 100}.
    // At other angles the frame keeps the unturned size. The tolerance below absorbs rounding in
    // the radians.
    double offQuarter = std::abs(std::remainder(radians, std::numbers::pi)) - std::numbers::pi / 2;
    m_sideways = std::abs(offQuarter) < 1e-9;
    Size turned = m_sideways ? swapped(size) : size;
    m_frame = { c.x - turned.width / 2, c.y - turned.height / 2, turned.width, turned.height };
    noteChange();
}

// A turned view is measured from the centre of its frame, turned back, then moved to the corner of
// its unturned bounds. For bounds of 100 by 40 turned by 90 degrees around (50, 20), the
// superview's point (50, 70) becomes (100, 20), the middle of the right edge.
Point View::pointFromSuperview(Point point) const
{
    Point local { point.x - m_frame.x(), point.y - m_frame.y() };
    if (m_rotation != 0) {
        Size size = bounds().size;
        double dx = point.x - m_frame.midX(), dy = point.y - m_frame.midY();
        double c = std::cos(m_rotation), s = std::sin(m_rotation);
        local = { dx * c + dy * s + size.width / 2, -dx * s + dy * c + size.height / 2 };
    }
    return local + m_boundsOrigin;
}

// The exact inverse of pointFromSuperview(), with the steps in reverse order; a change to one
// needs the same change in the other, or touches and drawing disagree.
Point View::pointToSuperview(Point point) const
{
    Point local = point - m_boundsOrigin;
    if (m_rotation == 0)
        return { local.x + m_frame.x(), local.y + m_frame.y() };
    Size size = bounds().size;
    double dx = local.x - size.width / 2, dy = local.y - size.height / 2;
    double c = std::cos(m_rotation), s = std::sin(m_rotation);
    return { dx * c - dy * s + m_frame.midX(), dx * s + dy * c + m_frame.midY() };
}

void View::setCenter(Point c)
{
    setFrame({ c.x - m_frame.width() / 2, c.y - m_frame.height() / 2, m_frame.width(), m_frame.height() });
}

// The autoresizing masks are applied at once, while layoutSubviews() waits for the next layout
// pass and so has the last word on the subviews' frames.
void View::boundsSizeDidChange(Size oldSize)
{
    if (m_autoresizesSubviews)
        resizeSubviews(oldSize);
    setNeedsLayout();
}

void View::resizeSubviews(Size oldSize)
{
    // A copy, so that the loop stays valid if resizing a child changes the list of subviews.
    auto children = m_subviews;
    for (auto& child : children)
        child->autoresize(oldSize, bounds().size);
}

// Distributes a change of the superview's size among the flexible parts of one axis, in proportion
// to their current sizes (equally when they are all zero).
static void distribute(double delta, bool flexLead, bool flexSize, bool flexTrail, double& lead, double& size, double trail)
{
    if (!flexLead && !flexSize && !flexTrail)
        return;
    // With 20, 60 and 20 all flexible and a delta of 100, the shares are 20, 60 and 20, which
    // gives a lead of 40 and a size of 120. If only the size is flexible it takes the whole 100.
    // Negative parts count as zero.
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
    // The trailing part needs no result: it is whatever remains beyond the new end.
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
    // A view 50 wide with fixed margins of 25 would come to -10 when its superview shrinks from
    // 100 to 40; it stops at zero.
    setFrame({ x, y, std::max(w, 0.0), std::max(h, 0.0) });
}

void View::setBackgroundColor(Color color)
{
    m_backgroundColor = std::move(color);
    redisplay();
}

void View::setAlpha(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    redisplay();
}

void View::setHidden(bool hidden)
{
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    if (hidden && isFirstResponder())
        resignFirstResponder();
    redisplay();
}

void View::setClipsToBounds(bool value)
{
    m_clipsToBounds = value;
    // Turning clipping on shrinks what drawnRect() reports, and subviews drawn outside the bounds
    // before would stay on the screen, so the whole window is drawn again.
    noteChange();
}

void View::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    redisplay();
}

void View::setCornerRadius(double r)
{
    m_cornerRadius = r;
    redisplay();
}

void View::setBorder(double width, Color color)
{
    m_borderWidth = width;
    m_borderColor = std::move(color);
    redisplay();
}

void View::addSubview(std::shared_ptr<View> view)
{
    insertSubview(std::move(view), m_subviews.size());
}

// Refuses null, the view itself and any of its ancestors, which would make the tree a loop. An
// index past the end means the front. The shared pointer passed in keeps the view alive between
// leaving its old superview and joining this one.
void View::insertSubview(std::shared_ptr<View> view, size_t index)
{
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    if (view->m_superview == this) {
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        size_t current = size_t(it - m_subviews.begin());
        m_subviews.erase(it);
        // The index counts places in the list before the view was taken out. Moving A to 3 in A,
        // B, C, D leaves B, C, D and an index of 2, which gives B, C, A, D. None of the move hooks
        // run, as the superview stays the same.
        if (index > current)
            --index;
        m_subviews.insert(m_subviews.begin() + std::min(index, m_subviews.size()), view);
        noteChange();
        return;
    }
    // Read before the view is detached, because window() is found by walking up the superviews.
    // The window hook runs only if the move led to a different window.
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
    // A sibling that is not found sends the view to the back; in insertSubviewAbove() it sends it
    // to the front.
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
    // Erasing drops the list's reference, so a copy holds the view until it is put back. The end
    // of the list is the front: drawn last and asked first for touches.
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

// The hook runs while the child is still in the list. Moved-to-window notices and redrawing are
// left to the callers.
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
    // Focus is given up while the view is still attached, and the window is remembered, since it
    // can't be found from here once the view is detached.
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

// Tells the view first and then its subviews, from a copy of the list because a hook may add or
// remove some.
void View::notifyMovedToWindow()
{
    didMoveToWindow();
    auto children = m_subviews;
    for (auto& child : children)
        child->notifyMovedToWindow();
}

// A view counts as its own descendant, which insertSubview() and endEditing() rely on.
bool View::isDescendantOf(View const* view) const
{
    for (View const* v = this; v; v = v->m_superview) {
        if (v == view)
            return true;
    }
    return false;
}

// Searches depth first, this view before its subviews and back to front, so the first of several
// equal tags wins.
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
    // A tree whose root is not a Window is not on screen, and the cast then gives null.
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

void View::setNeedsLayout()
{
    m_needsLayout = true;
    redisplay();
}

void View::layoutIfNeeded()
{
    if (m_needsLayout) {
        // Cleared before the call, so that a setNeedsLayout() made during layoutSubviews() is kept
        // for the next pass.
        m_needsLayout = false;
        layoutSubviews();
    }
    // Subviews are visited even when this view was clean, as setNeedsLayout() marks one view and
    // not its superviews. The copy is made after the layout, so subviews just added are included.
    auto children = m_subviews;
    for (auto& child : children)
        child->layoutIfNeeded();
}

void View::sizeToFit()
{
    Size s = sizeThatFits(m_frame.size);
    setFrame({ m_frame.origin, s });
}

void View::setNeedsDisplay() { redisplay(); }

// Lists this one view to be drawn again, for changes that stay in its place. It falls back to the
// whole window when the view has no shared owner yet or the list is full; that test comes before
// the search for duplicates, so with sixteen listed even a listed view leads there.
void View::redisplay()
{
    ++s_changeCount;
    if (s_redisplayEverything)
        return;
    // A view being made has no place in a window yet.
    auto self = weak_from_this();
    if (self.expired() || s_redisplayed.size() >= MostRedisplayed) {
        noteChange();
        return;
    }
    for (auto const& listed : s_redisplayed) {
        // Neither ordered before the other means the same owner, which tells without locking the
        // weak pointers.
        if (!listed.owner_before(self) && !self.owner_before(listed))
            return;
    }
    s_redisplayed.push_back(std::move(self));
}

Rect View::drawnRect() const
{
    // A superview that clips cuts what its subviews draw at its bounds: a view along its edge (a
    // label the width of a panel) changes nothing beyond it, and what lies there is not drawn again.
    Rect drawn = drawnRectWithin();
    for (View const* up = superview(); up && !drawn.isEmpty(); up = up->superview()) {
        if (up->clipsToBounds())
            drawn = drawn.intersection(up->convertRect(up->bounds(), nullptr));
    }
    return drawn;
}

// In window coordinates, the box around this view and, unless it clips, all its descendants. The
// negative inset widens the box by the margin on each side.
Rect View::drawnRectWithin() const
{
    Rect drawn = convertRect(bounds(), nullptr).insetBy(-RedisplayMargin, -RedisplayMargin);
    if (m_clipsToBounds)
        return drawn;
    for (auto const& child : m_subviews) {
        Rect inner = child->drawnRectWithin();
        if (inner.isEmpty())
            continue;
        double x0 = std::min(drawn.minX(), inner.minX()), y0 = std::min(drawn.minY(), inner.minY());
        double x1 = std::max(drawn.maxX(), inner.maxX()), y1 = std::max(drawn.maxY(), inner.maxY());
        drawn = { x0, y0, x1 - x0, y1 - y0 };
    }
    return drawn;
}

std::shared_ptr<Image> View::snapshotImage(double scale)
{
    layoutIfNeeded();
    return Painter::renderImage(m_frame.size, scale, [this](Painter& painter) {
        // drawHierarchy() moves to the frame's origin first; undoing that here puts the view at
        // the image's corner wherever it lies in its superview.
        painter.translate(-m_frame.x(), -m_frame.y());
        drawHierarchy(painter);
    });
}

// Expects the painter in the superview's content coordinates and leaves it as it was. The early
// returns come before save(), so nothing needs undoing there.
void View::drawHierarchy(Painter& painter)
{
    if (m_hidden || m_alpha <= 0.001)
        return;
    // Views wholly outside what is being drawn (scrolled away, off the page) cost nothing.
    if ((m_clipsToBounds || m_subviews.empty()) && !painter.isVisible(m_frame.insetBy(-RedisplayMargin, -RedisplayMargin)))
        return;
    // Wholly under an opaque view drawn later (a screen's page under its loading overlay), the view
    // would not be seen. Only a view whose drawing stays within its frame and margin is left out.
    if ((m_clipsToBounds || m_subviews.empty()) && m_rotation == 0
        && painter.isCovered(m_clipsToBounds ? m_frame.insetBy(-m_borderWidth / 2, -m_borderWidth / 2)
                                             : m_frame.insetBy(-RedisplayMargin, -RedisplayMargin)))
        return;
    painter.save();
    Size size = bounds().size;
    painter.translate(m_frame.x(), m_frame.y());
    if (m_rotation != 0) {
        // Turns around the centre of the frame, then steps back by half the unturned size, which
        // differs from the frame's when the view lies sideways.
        painter.translate(m_frame.width() / 2, m_frame.height() / 2);
        painter.rotate(m_rotation);
        painter.translate(-size.width / 2, -size.height / 2);
    }
    // A translucent view is drawn whole into a layer and faded once, so that its overlapping parts
    // do not show through each other.
    bool layer = m_alpha < 0.999;
    if (layer)
        painter.beginLayer();
    Rect local { 0, 0, size.width, size.height };
    // A subview that fills all there is to draw with an opaque colour (a full-screen overlay over a
    // screen) hides this view's own drawing and the subviews below it: they are not drawn at all.
    size_t firstDrawn = 0;
    bool hidden = false;
    // The last opaque subview, under which those before it draw in part only.
    std::optional<Rect> covered;
    size_t coveredBelow = 0;
    // Goes from the front back and stops at the first opaque subview that fills everything or at
    // least some whole pixels.
    for (size_t i = m_subviews.size(); i-- > 0 && !hidden && !covered;) {
        View const& child = *m_subviews[i];
        if (!child.isOpaqueFill())
            continue;
        // The painter has not been shifted by the bounds origin yet, so the child's frame is
        // shifted instead.
        Rect frame = child.m_frame.offsetBy(-m_boundsOrigin.x, -m_boundsOrigin.y);
        if (painter.covers(frame)) {
            firstDrawn = i;
            hidden = true;
        } else if ((covered = painter.wholePixelsFilled(frame))) {
            coveredBelow = i;
        }
    }
    if (!hidden) {
        if (m_cornerRadius > 0)
            painter.fillRoundedRect(local, m_cornerRadius, m_backgroundColor);
        else
            painter.fillRect(local, m_backgroundColor);
    }
    // Set after the background and before draw(), so the clip holds for the view's own content as
    // well as its subviews.
    if (m_clipsToBounds)
        painter.clipTo(local);
    painter.translate(-m_boundsOrigin.x, -m_boundsOrigin.y);
    if (!hidden) {
        draw(painter, bounds());
        if (drawHook)
            drawHook(*this, painter);
    }
    for (size_t i = firstDrawn; i < m_subviews.size(); ++i) {
        // Subviews behind the opaque one are told which area it will fill, so that those wholly
        // within it can return early.
        bool under = covered && i < coveredBelow;
        if (under)
            painter.pushCovered(*covered);
        m_subviews[i]->drawHierarchy(painter);
        if (under)
            painter.popCovered();
    }
    // The scroll offset is taken back so that the border stays put while the content moves, and it
    // is drawn over the subviews.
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

// Each condition excludes something that could let the views behind show through: a turn or round
// corners leave parts of the frame unfilled, and a pattern is not counted on to be opaque.
bool View::isOpaqueFill() const
{
    return !m_hidden && m_alpha >= 1 && m_rotation == 0 && m_cornerRadius <= 0 && m_backgroundColor.alpha >= 1 && !m_backgroundColor.pattern;
}

bool View::acceptsTouches() const
{
    // Stricter than drawing, which goes down to 0.001: a view with an alpha of 0.005 is still
    // drawn but takes no touches.
    return m_userInteractionEnabled && !m_hidden && m_alpha > 0.01;
}

bool View::pointInside(Point point) const
{
    return bounds().contains(point);
}

// Takes a point in this view's own coordinates. A point outside the bounds is refused before the
// subviews are asked, so a subview that sticks out can't be hit there.
View* View::hitTest(Point point)
{
    if (!acceptsTouches() || !pointInside(point))
        return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View* child = it->get();
        if (View* hit = child->hitTest(child->pointFromSuperview(point)))
            return hit;
    }
    return this;
}

// By default touches climb the superviews until one overrides the method. The touch goes up
// unchanged, since its location is in the window's coordinates.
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

// Returns true when no view in this tree has the focus, and otherwise the responder's own answer.
// The argument has no effect.
bool View::endEditing(bool)
{
    View* responder = Application::shared().firstResponder();
    if (responder && responder->isDescendantOf(this))
        return responder->resignFirstResponder();
    return true;
}

static Point toRoot(View const* view, Point p)
{
    for (View const* v = view; v; v = v->superview())
        p = v->pointToSuperview(p);
    return p;
}

static Point fromRoot(View const* view, Point p)
{
    std::vector<View const*> chain;
    for (View const* v = view; v; v = v->superview())
        chain.push_back(v);
    // Each step needs a point in the superview's coordinates, so the chain gathered upwards is
    // walked from the root down.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = (*it)->pointFromSuperview(p);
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

// The box around the converted corners: the rectangle itself unless a turned view lies between.
static Rect boxAround(Rect rect, std::function<Point(Point)> const& convert)
{
    // All four corners are needed: a square of side 10 turned by 45 degrees has a box about 14.1
    // wide, while two opposite corners alone could give a width of zero.
    Point corners[] = { convert({ rect.minX(), rect.minY() }), convert({ rect.maxX(), rect.minY() }),
        convert({ rect.minX(), rect.maxY() }), convert({ rect.maxX(), rect.maxY() }) };
    double x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
    for (auto const& corner : corners) {
        x0 = std::min(x0, corner.x);
        y0 = std::min(y0, corner.y);
        x1 = std::max(x1, corner.x);
        y1 = std::max(y1, corner.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

Rect View::convertRect(Rect rect, View const* to) const
{
    return boxAround(rect, [&](Point p) { return convertPoint(p, to); });
}

Rect View::convertRectFrom(Rect rect, View const* from) const
{
    return boxAround(rect, [&](Point p) { return convertPointFrom(p, from); });
}

void View::animate(double duration, std::function<void()> const& animations, std::function<void(bool)> completion)
{
    animate(duration, 0, animations, std::move(completion));
}

void View::animate(double duration, double delay, std::function<void()> const& animations, std::function<void(bool)> completion)
{
    auto& loop = Foundation::RunLoop::main();
    if (delay > 0) {
        // Captures copies, because the caller's functions may be gone when the delay ends.
        loop.performAfterDelay(delay, [=] { animate(duration, 0, animations, completion); });
        return;
    }
    // The changes take effect at once, with no steps in between; the duration only sets when the
    // completion is called, with true.
    if (animations)
        animations();
    if (completion)
        loop.performAfterDelay(std::max(duration, 0.0), [completion] { completion(true); });
}

static std::string number(double v)
{
    char buffer[32];
    // Rounds to two decimals, and %g then drops trailing zeros and keeps six significant digits:
    // 12.346 gives 12.35, 10 gives 10 and 12345.67 gives 12345.7.
    std::snprintf(buffer, sizeof buffer, "%g", std::round(v * 100) / 100);
    return buffer;
}

// Leaves out states at their usual value to keep the line short, gives the rotation in degrees,
// and lets the subclass add its details last.
std::string View::describe() const
{
    std::string line = className() + " {" + number(m_frame.x()) + ", " + number(m_frame.y()) + ", " + number(m_frame.width()) + ", " + number(m_frame.height()) + "}";
    if (m_tag)
        line += " tag=" + std::to_string(m_tag);
    if (!m_accessibilityLabel.empty())
        line += " name=\"" + m_accessibilityLabel + "\"";
    if (m_rotation != 0)
        line += " rotation=" + number(m_rotation * 180 / std::numbers::pi);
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
