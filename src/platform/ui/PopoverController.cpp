/*
 * Shows a view controller's view in a framed box with an arrow, beside a target rectangle, on an
 * overlay as large as the window. Presenting records the target, builds the overlay and calls
 * layout(), which gets the geometry from placePopover() and hands it to the frame view for drawing
 * and hit testing. Changes of size, content or target while the popover is visible go through
 * layout() again, and dismissal takes the overlay down. layout() uses m_frameView unchecked, so it
 * must run only while m_visible is set.
 */
#include "PopoverController.h"

#include "Application.h"
#include "BarButtonItem.h"
#include "NavigationController.h"
#include "Painter.h"
#include "View.h"
#include "ViewController.h"
#include "Window.h"

#include <cmath>

namespace UI {

namespace {

constexpr double Border = 7;
constexpr double ArrowLength = 14;
constexpr double Margin = 10;

// The dark frame with its arrow; the content sits inside the border.
class PopoverFrameView final : public View {
public:
    using View::View;
    std::string className() const override { return "Popover"; }
    Rect box;
    PopoverArrowDirection direction { PopoverArrowDirectionUnknown };
    Point tip;

    void draw(Painter& painter, Rect const&) override
    {
        Color frame = Color::rgb255(18, 30, 52, 0.96);
        painter.fillRoundedRect(box, 9, frame);
        // Half the arrow's base equals its length, so the base is 28 points wide. Each base edge
        // lies one point inside the box, so that no gap shows between the two shapes.
        double half = ArrowLength;
        switch (direction) {
        case PopoverArrowDirectionUp:
            painter.fillPolygon({ tip, { tip.x + half, box.minY() + 1 }, { tip.x - half, box.minY() + 1 } }, frame);
            break;
        case PopoverArrowDirectionDown:
            painter.fillPolygon({ tip, { tip.x - half, box.maxY() - 1 }, { tip.x + half, box.maxY() - 1 } }, frame);
            break;
        case PopoverArrowDirectionLeft:
            painter.fillPolygon({ tip, { box.minX() + 1, tip.y - half }, { box.minX() + 1, tip.y + half } }, frame);
            break;
        case PopoverArrowDirectionRight:
            painter.fillPolygon({ tip, { box.maxX() - 1, tip.y + half }, { box.maxX() - 1, tip.y - half } }, frame);
            break;
        default:
            break;
        }
    }
    // The view covers the whole window but answers only inside the box, so touches elsewhere, the
    // arrow included, get null. A point on the border that no subview claims belongs to the frame
    // itself.
    View* hitTest(Point point) override
    {
        if (!box.contains(point))
            return nullptr;
        View* hit = View::hitTest(point);
        return hit ? hit : this;
    }
};

}

// Target and area must share one coordinate system. A direction names where the arrow points, so
// Up puts the box below the target and Left puts it to the right.
PopoverPlacement placePopover(Size size, Rect target, unsigned allowed, Rect area)
{
    double w = std::min(size.width, area.width() - 2 * Margin);
    double h = size.height;
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
    // requires. A box too big for the area is then pinned at the left or top margin.
    auto clampX = [&](double x) { return std::clamp(x, area.minX() + Margin, std::max(area.minX() + Margin, area.maxX() - Margin - w)); };
    auto clampY = [&](double y, double hh) { return std::clamp(y, area.minY() + Margin, std::max(area.minY() + Margin, area.maxY() - Margin - hh)); };
    // No arrow permitted: the box sits over the middle of its target, inside the area.
    if (allowed == 0) {
        double hh = std::min(h, area.height() - 2 * Margin);
        PopoverPlacement p;
        p.box = { clampX(target.midX() - w / 2), clampY(target.midY() - hh / 2, hh), w, hh };
        p.arrowTip = { target.midX(), target.midY() };
        return p;
    }
    struct Option {
        PopoverArrowDirection dir;
        double space;
    };
    // The order of these entries is the order of preference: Up, Down, Left, Right.
    std::vector<Option> options;
    if (allowed & PopoverArrowDirectionUp)
        options.push_back({ PopoverArrowDirectionUp, area.maxY() - Margin - target.maxY() - ArrowLength });
    if (allowed & PopoverArrowDirectionDown)
        options.push_back({ PopoverArrowDirectionDown, target.minY() - ArrowLength - Margin - area.minY() });
    if (allowed & PopoverArrowDirectionLeft)
        options.push_back({ PopoverArrowDirectionLeft, area.maxX() - Margin - target.maxX() - ArrowLength });
    if (allowed & PopoverArrowDirectionRight)
        options.push_back({ PopoverArrowDirectionRight, target.minX() - ArrowLength - Margin - area.minX() });
    // A mask that is not zero but has none of the four direction bits is treated as Up.
    if (options.empty())
        options.push_back({ PopoverArrowDirectionUp, area.maxY() - Margin - target.maxY() - ArrowLength });

    Option const* chosen = nullptr;
    for (auto const& o : options) {
        bool vertical = o.dir == PopoverArrowDirectionUp || o.dir == PopoverArrowDirectionDown;
        // The first direction with enough room wins, even if a later one has more. In an area 768
        // high with a target from y 300 to 344, Up has 768 - 10 - 344 - 14 = 400 points, so a box
        // 400 high just fits.
        if (o.space >= (vertical ? h : w)) {
            chosen = &o;
            break;
        }
    }
    if (!chosen) {
        // Nothing fits, so the roomiest direction is taken and the box is cut down to it below; on
        // a tie the earlier entry stays.
        chosen = &options.front();
        for (auto const& o : options) {
            if (o.space > chosen->space)
                chosen = &o;
        }
    }
    PopoverPlacement p;
    p.direction = chosen->dir;
    switch (chosen->dir) {
    case PopoverArrowDirectionUp: {
        double hh = std::min(h, std::max(0.0, chosen->space));
        p.box = { clampX(target.midX() - w / 2), target.maxY() + ArrowLength, w, hh };
        // The tip follows the target's middle but keeps 20 points from the box's ends, so the
        // 14-point half base stays on the edge. In an area 1024 wide, a box 320 wide for a target
        // centred at 1000 starts at 694, and the tip moves to 994.
        p.arrowTip = { std::clamp(target.midX(), p.box.minX() + 20, p.box.maxX() - 20), target.maxY() };
        break;
    }
    case PopoverArrowDirectionDown: {
        double hh = std::min(h, std::max(0.0, chosen->space));
        p.box = { clampX(target.midX() - w / 2), target.minY() - ArrowLength - hh, w, hh };
        p.arrowTip = { std::clamp(target.midX(), p.box.minX() + 20, p.box.maxX() - 20), target.minY() };
        break;
    }
    case PopoverArrowDirectionLeft: {
        double hh = std::min(h, area.height() - 2 * Margin);
        // Beside the target it is the width that gives way to the space left, while the height is
        // limited by the area alone.
        double ww = std::min(w, std::max(0.0, chosen->space));
        p.box = { target.maxX() + ArrowLength, clampY(target.midY() - hh / 2, hh), ww, hh };
        p.arrowTip = { target.maxX(), std::clamp(target.midY(), p.box.minY() + 20, p.box.maxY() - 20) };
        break;
    }
    default: {
        double hh = std::min(h, area.height() - 2 * Margin);
        double ww = std::min(w, std::max(0.0, chosen->space));
        // The x is counted back from the target by the shortened width, so the gap for the arrow
        // stays the same when the box shrinks.
        p.box = { target.minX() - ArrowLength - ww, clampY(target.midY() - hh / 2, hh), ww, hh };
        p.arrowTip = { target.minX(), std::clamp(target.midY(), p.box.minY() + 20, p.box.maxY() - 20) };
        break;
    }
    }
    return p;
}

PopoverController::PopoverController(std::shared_ptr<ViewController> content)
    : m_content(std::move(content))
{
}

// The window was handed the overlay as well, so it is removed explicitly. No appearance calls are
// made and the delegate hears nothing on this path.
PopoverController::~PopoverController()
{
    if (m_frameView)
        m_frameView->removeFromSuperview();
}

// An explicit size counts only when both its sides are positive; otherwise the content decides.
Size PopoverController::popoverContentSize() const
{
    if (m_contentSize.width > 0 && m_contentSize.height > 0)
        return m_contentSize;
    if (!m_content)
        return { 320, 480 };
    if (auto* nav = dynamic_cast<NavigationController*>(m_content.get())) {
        Size s = nav->topViewController() ? nav->topViewController()->contentSizeForViewInPopover() : nav->contentSizeForViewInPopover();
        // The top controller's size leaves out the bar, so the bar's height is added to give that
        // controller its full height.
        if (!nav->isNavigationBarHidden())
            s.height += NavigationBar::Height;
        return s;
    }
    return m_content->contentSizeForViewInPopover();
}

void PopoverController::setPopoverContentSize(Size size, bool)
{
    m_contentSize = size;
    if (m_visible)
        layout();
}

// While hidden this only stores the content, and presenting adds its view later. While visible the
// frame stays up: the old view leaves between its appearance calls, and the new one is placed and
// sized before it hears that it appears.
void PopoverController::setContentViewController(std::shared_ptr<ViewController> content, bool)
{
    if (m_visible && m_content) {
        m_content->beginAppearanceTransition(false, false);
        m_content->view()->removeFromSuperview();
        m_content->endAppearanceTransition();
    }
    m_content = std::move(content);
    if (m_visible && m_content) {
        m_frameView->addSubview(m_content->view());
        layout();
        m_content->beginAppearanceTransition(true, false);
        m_content->endAppearanceTransition();
    }
}

void PopoverController::layout()
{
    auto* frame = static_cast<PopoverFrameView*>(m_frameView.get());
    Window& window = Application::shared().window();
    Size content = popoverContentSize();
    // Content of 320 by 480 asks for a box of 334 by 494. The inset below takes the border off
    // again, so the content shrinks along with a box that had to be cut.
    Size box { content.width + 2 * Border, content.height + 2 * Border };
    Rect area = Application::shared().applicationFrame();
    PopoverPlacement p = placePopover(box, m_target, m_allowed, area);
    m_direction = p.direction;
    // The frame fills the window, so the box and tip can be used in its own coordinates without
    // conversion.
    frame->setFrame(window.bounds());
    frame->box = p.box;
    frame->direction = p.direction;
    frame->tip = p.arrowTip;
    if (m_content) {
        auto& v = m_content->view();
        v->setFrame(p.box.insetBy(Border, Border));
        v->setAutoresizingMask(View::AutoresizingNone);
        // Nothing of the content shows outside the popover's box, as on the tablet.
        v->setClipsToBounds(true);
    }
    View::noteChange();
}

void PopoverController::presentPopoverFromRect(Rect rect, View* inView, unsigned arrows, bool)
{
    Window& window = Application::shared().window();
    // m_target is in window coordinates, while the view and its own rectangle are kept so that
    // reposition() can convert them afresh. The view is held weakly, so the popover does not keep
    // it alive.
    m_target = inView ? inView->convertRect(rect, nullptr) : rect;
    m_targetView = inView ? inView->weak_from_this() : std::weak_ptr<View> {};
    m_targetRect = rect;
    m_allowed = arrows;
    // Presenting again while visible only moves the box; a second overlay or another round of
    // appearance calls would be wrong here.
    if (m_visible) {
        layout();
        return;
    }
    m_visible = true;
    m_frameView = std::make_shared<PopoverFrameView>(window.bounds());
    m_frameView->setAutoresizingMask(View::FlexibleSize);
    if (m_content)
        m_frameView->addSubview(m_content->view());
    // The content has the popover's size before it hears that it will appear.
    layout();
    if (m_content)
        m_content->beginAppearanceTransition(true, false);
    window.addOverlay(m_frameView, Window::Level::Popover);
    // The controller must already be owned by a shared_ptr, or shared_from_this() throws.
    Application::shared().popoverShown(shared_from_this());
    if (m_content)
        m_content->endAppearanceTransition();
}

void PopoverController::presentPopoverFromBarButtonItem(BarButtonItem& item, unsigned arrows, bool animated)
{
    // An item the bar has just been given has its place only once the bar is laid out (a screen
    // that presents as it appears).
    Application::shared().window().layoutIfNeeded();
    auto view = item.shownView.lock();
    if (view && view->window())
        presentPopoverFromRect(view->bounds(), view.get(), arrows, animated);
    else
        presentPopoverFromRect({ Application::shared().screenSize().width - 60, 20, 50, 44 }, nullptr, arrows, animated);
}

void PopoverController::dismissPopoverAnimated(bool)
{
    if (!m_visible)
        return;
    // Holds the controller until the end, since the calls below may drop the last other reference
    // to it.
    auto self = shared_from_this();
    // Cleared before any callback, so a nested dismissal returns at once.
    m_visible = false;
    if (m_content)
        m_content->beginAppearanceTransition(false, false);
    if (m_frameView)
        m_frameView->removeFromSuperview();
    if (m_content && m_content->isViewLoaded())
        m_content->view()->removeFromSuperview();
    m_frameView.reset();
    Application::shared().popoverDismissed(this);
    if (m_content)
        m_content->endAppearanceTransition();
}

void PopoverController::reposition()
{
    if (!m_visible)
        return;
    Application::shared().window().layoutIfNeeded();
    // If the target view is gone or off the window, the last known target stays and the box is
    // fitted to the current area around it.
    if (auto view = m_targetView.lock(); view && view->window())
        m_target = view->convertRect(m_targetRect, nullptr);
    layout();
}

// Gives false when there is no frame, and for points on the arrow, as only the box is tested.
bool PopoverController::containsWindowPoint(Point point) const
{
    auto* frame = static_cast<PopoverFrameView*>(m_frameView.get());
    return frame && frame->box.contains(frame->convertPointFrom(point, nullptr));
}

// Entries whose view no longer exists are skipped, and a null view never passes.
bool PopoverController::isPassthrough(View* view) const
{
    for (auto const& weak : m_passthrough) {
        auto p = weak.lock();
        if (p && view && view->isDescendantOf(p.get()))
            return true;
    }
    return false;
}

// The delegate can refuse, and is told afterwards if it does not. dismissPopoverAnimated() called
// directly does neither.
void PopoverController::dismissForTouchOutside()
{
    // Keeps the controller alive past the dismissal, because m_delegate is still read after it.
    auto self = shared_from_this();
    if (m_delegate && !m_delegate->popoverControllerShouldDismissPopover(*this))
        return;
    dismissPopoverAnimated(true);
    if (m_delegate)
        m_delegate->popoverControllerDidDismissPopover(*this);
}

}
