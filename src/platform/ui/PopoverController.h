#pragma once

#include "Geometry.h"

#include <memory>
#include <vector>

namespace UI {

class BarButtonItem;
class PopoverController;
class View;
class ViewController;

enum PopoverArrowDirection : unsigned {
    PopoverArrowDirectionUp = 1 << 0,
    PopoverArrowDirectionDown = 1 << 1,
    PopoverArrowDirectionLeft = 1 << 2,
    PopoverArrowDirectionRight = 1 << 3,
    PopoverArrowDirectionAny = 0xf,
    PopoverArrowDirectionUnknown = 0xffffffff,
};

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    // Asked only when a touch outside the popover would close it.
    virtual bool popoverControllerShouldDismissPopover(PopoverController&) { return true; }
    // Sent only when a touch outside closed it, never for dismissPopoverAnimated.
    virtual void popoverControllerDidDismissPopover(PopoverController&) { }
};

// Where a box of the given size goes next to a target rectangle (window coordinates), trying the
// allowed arrow directions in the order up, down, left, right; the box stays inside the window.
struct PopoverPlacement {
    Rect box;
    PopoverArrowDirection direction { PopoverArrowDirectionUnknown };
    Point arrowTip;
};
PopoverPlacement placePopover(Size boxSize, Rect target, unsigned allowed, Rect area);

// A screen shown in a floating box with an arrow pointing at a rectangle or a bar item. It is kept
// by the application object while visible.
class PopoverController : public std::enable_shared_from_this<PopoverController> {
public:
    explicit PopoverController(std::shared_ptr<ViewController> content);
    ~PopoverController();

    std::shared_ptr<ViewController> const& contentViewController() const { return m_content; }
    void setContentViewController(std::shared_ptr<ViewController> content, bool animated = false);
    // The content's size: the one set here, else the content screen's (for a navigation controller,
    // its top screen's plus the bar).
    Size popoverContentSize() const;
    void setPopoverContentSize(Size size, bool animated = false);

    void presentPopoverFromRect(Rect rect, View* inView, unsigned arrowDirections, bool animated);
    void presentPopoverFromBarButtonItem(BarButtonItem& item, unsigned arrowDirections, bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return m_visible; }
    PopoverArrowDirection popoverArrowDirection() const { return m_direction; }

    PopoverControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(PopoverControllerDelegate* delegate) { m_delegate = delegate; }
    void setPassthroughViews(std::vector<std::weak_ptr<View>> views) { m_passthrough = std::move(views); }

    // The view on screen (frame, arrow and content), while visible.
    std::shared_ptr<View> const& popoverView() const { return m_frameView; }
    bool containsWindowPoint(Point point) const;
    bool isPassthrough(View* view) const;
    // A touch outside: asks the delegate, closes, tells the delegate.
    void dismissForTouchOutside();
    // Places the popover again beside its target after the window changed size (rotation).
    void reposition();

private:
    void layout();
    std::shared_ptr<ViewController> m_content;
    Size m_contentSize;
    bool m_visible { false };
    PopoverArrowDirection m_direction { PopoverArrowDirectionUnknown };
    Rect m_target;
    std::weak_ptr<View> m_targetView;
    Rect m_targetRect;
    unsigned m_allowed { PopoverArrowDirectionAny };
    std::shared_ptr<View> m_frameView;
    PopoverControllerDelegate* m_delegate { nullptr };
    std::vector<std::weak_ptr<View>> m_passthrough;
};

}
