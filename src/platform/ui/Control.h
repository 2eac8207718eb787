#pragma once

#include "View.h"

#include <functional>
#include <vector>

namespace UI {

// A view that turns touches into events (touch up inside, value changed...) delivered to targets
// as callbacks, with enabled, highlighted and selected states.
class Control : public View {
public:
    enum State : unsigned { Normal = 0, Highlighted = 1 << 0, Disabled = 1 << 1, Selected = 1 << 2 };
    enum Event : unsigned {
        TouchDown = 1 << 0,
        TouchDownRepeat = 1 << 1,
        TouchDragInside = 1 << 2,
        TouchDragOutside = 1 << 3,
        TouchDragEnter = 1 << 4,
        TouchDragExit = 1 << 5,
        TouchUpInside = 1 << 6,
        TouchUpOutside = 1 << 7,
        TouchCancel = 1 << 8,
        ValueChanged = 1 << 12,
        EditingDidBegin = 1 << 16,
        EditingChanged = 1 << 17,
        EditingDidEnd = 1 << 18,
        EditingDidEndOnExit = 1 << 19,
        AllTouchEvents = 0x0fff,
        AllEditingEvents = 0x0f0000,
        AllEvents = 0xffffffff,
    };
    enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
    enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };
    using Action = std::function<void(Control&)>;

    using View::View;
    std::string className() const override { return "Control"; }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    unsigned state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return m_horizontal; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return m_vertical; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);

    // Returns an id that removeTarget takes back. Several actions may listen to one event.
    size_t addTarget(unsigned events, Action action);
    void removeTarget(size_t id);
    void removeAllTargets(unsigned events = AllEvents);
    size_t targetCount(unsigned events = AllEvents) const;
    void sendActionsForControlEvents(unsigned events);

    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }

    bool acceptsTouches() const override { return View::acceptsTouches() && m_enabled; }
    void touchesBegan(Touch const& touch) override;
    void touchesMoved(Touch const& touch) override;
    void touchesEnded(Touch const& touch) override;
    void touchesCancelled(Touch const& touch) override;

protected:
    // A tap that ended inside, after TouchUpInside was sent (switches toggle, segments pick).
    virtual void tapped(Point) { }
    // Touches are taken this far outside the bounds, as a finger is imprecise.
    virtual double touchSlop() const { return 70; }
    void describeDetails(std::string& line) const override;

private:
    struct Target {
        size_t id;
        unsigned events;
        Action action;
    };
    bool m_enabled { true };
    bool m_highlighted { false };
    bool m_selected { false };
    bool m_tracking { false };
    bool m_touchInside { false };
    ContentHorizontalAlignment m_horizontal { ContentHorizontalAlignment::Center };
    ContentVerticalAlignment m_vertical { ContentVerticalAlignment::Center };
    std::vector<Target> m_targets;
    size_t m_nextTarget { 1 };
};

}
