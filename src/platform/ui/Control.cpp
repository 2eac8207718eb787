/*
 * Turns a touch sequence into control events and runs the callbacks registered for them.
 * touchesBegan starts tracking, and the later touch methods do nothing unless it is on; an end or
 * a cancel turns it off. Events are bit masks, so one target can listen to several and one send
 * can match several. The state setters also ask for a new layout.
 */
#include "Control.h"

namespace UI {

void Control::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // Disabling in the middle of a touch drops the tracking silently: the remaining moves and the
    // end are ignored, and no TouchCancel is sent.
    if (!enabled) {
        m_highlighted = false;
        m_tracking = false;
    }
    setNeedsLayout();
}

void Control::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsLayout();
}

void Control::setSelected(bool selected)
{
    m_selected = selected;
    setNeedsLayout();
}

unsigned Control::state() const
{
    unsigned s = Normal;
    if (m_highlighted)
        s |= Highlighted;
    if (!m_enabled)
        s |= Disabled;
    if (m_selected)
        s |= Selected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment a)
{
    m_horizontal = a;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment a)
{
    m_vertical = a;
    setNeedsLayout();
}

size_t Control::addTarget(unsigned events, Action action)
{
    // Ids count up and are not handed out again after a removal, so an old id cannot remove a
    // newer target.
    size_t id = m_nextTarget++;
    m_targets.push_back({ id, events, std::move(action) });
    return id;
}

void Control::removeTarget(size_t id)
{
    std::erase_if(m_targets, [id](Target const& t) { return t.id == id; });
}

void Control::removeAllTargets(unsigned events)
{
    // Takes the given events away from each target and drops those left with none: one listening
    // to TouchDown and TouchUpInside survives the removal of TouchDown and still hears the other.
    for (auto& t : m_targets)
        t.events &= ~events;
    std::erase_if(m_targets, [](Target const& t) { return t.events == 0; });
}

size_t Control::targetCount(unsigned events) const
{
    size_t n = 0;
    for (auto const& t : m_targets)
        n += (t.events & events) ? 1 : 0;
    return n;
}

void Control::sendActionsForControlEvents(unsigned events)
{
    // The action may remove this control from its screen or drop its last owner: hold it, and
    // run over a copy of the targets.
    auto self = weak_from_this().lock();
    // A target removed by an earlier action still runs in this round, and one added waits for the
    // next.
    auto targets = m_targets;
    for (auto const& t : targets) {
        if ((t.events & events) && t.action)
            t.action(*this);
    }
}

void Control::touchesBegan(Touch const& touch)
{
    (void)touch;
    m_tracking = true;
    m_touchInside = true;
    setHighlighted(true);
    sendActionsForControlEvents(TouchDown);
}

void Control::touchesMoved(Touch const& touch)
{
    if (!m_tracking)
        return;
    Point p = touch.locationIn(this);
    // A negative inset enlarges the box: with a slop of 70, a control 100 wide counts x from -70
    // to 170 as inside.
    bool inside = bounds().insetBy(-touchSlop(), -touchSlop()).contains(p);
    // Enter and exit are sent only on a crossing, before the stored flag changes, so their actions
    // still read the old isTouchInside().
    if (inside != m_touchInside)
        sendActionsForControlEvents(inside ? TouchDragEnter : TouchDragExit);
    m_touchInside = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(inside ? TouchDragInside : TouchDragOutside);
}

void Control::touchesEnded(Touch const& touch)
{
    if (!m_tracking)
        return;
    // Held here as well because tapped() runs after the actions, which may have dropped the last
    // owner.
    auto self = weak_from_this().lock();
    Point p = touch.locationIn(this);
    bool inside = bounds().insetBy(-touchSlop(), -touchSlop()).contains(p);
    // The touch state is reset before anything is sent, so the actions see a control that is no
    // longer tracked or highlighted.
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    if (inside) {
        sendActionsForControlEvents(TouchUpInside);
        tapped(p);
    } else {
        sendActionsForControlEvents(TouchUpOutside);
    }
}

void Control::touchesCancelled(Touch const&)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    sendActionsForControlEvents(TouchCancel);
}

void Control::describeDetails(std::string& line) const
{
    if (!m_enabled)
        line += " disabled";
    if (m_selected)
        line += " selected";
}

}
