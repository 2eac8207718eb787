/*
 * Holds what an item shows on its bar and runs its action. Each setter here stores its value and
 * goes through notify(), which reports the change to the views and calls the listener, so that a
 * bar can rebuild the button. A tap comes back through trigger().
 */
#include "BarButtonItem.h"

#include "SystemWords.h"
#include "View.h"

namespace UI {

BarButtonItem::BarButtonItem(std::string title, Style style, Action a)
    : action(std::move(a))
    , m_title(std::move(title))
    , m_style(style)
{
}

BarButtonItem::BarButtonItem(ImageRef image, Style style, Action a)
    : action(std::move(a))
    , m_image(std::move(image))
    , m_style(style)
{
}

// Only Done takes the Done style; other system items are Bordered, while an item made from a
// custom view keeps the Plain default.
BarButtonItem::BarButtonItem(SystemItem item, Action a)
    : action(std::move(a))
    , m_style(item == SystemItem::Done ? Style::Done : Style::Bordered)
    , m_systemItem(item)
{
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView)
    : m_customView(std::move(customView))
{
}

void BarButtonItem::notify()
{
    View::noteChange();
    // The hook may be unset, and calling an empty std::function throws.
    if (changed)
        changed();
}

void BarButtonItem::setTitle(std::string title)
{
    m_title = std::move(title);
    notify();
}

void BarButtonItem::setImage(ImageRef image)
{
    m_image = std::move(image);
    notify();
}

void BarButtonItem::setStyle(Style style)
{
    m_style = style;
    notify();
}

void BarButtonItem::setCustomView(std::shared_ptr<View> view)
{
    m_customView = std::move(view);
    notify();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    notify();
}

void BarButtonItem::setWidth(double width)
{
    m_width = width;
    notify();
}

void BarButtonItem::setTintColor(Color color)
{
    m_tint = std::move(color);
    notify();
}

// A title set on a system item is stored but not returned here: a Cancel item titled "Back" still
// gives the word for Cancel. The two spaces give an empty string.
std::string BarButtonItem::displayTitle() const
{
    switch (m_systemItem) {
    case SystemItem::None: return m_title;
    case SystemItem::Done: return SystemWords::text("Done");
    case SystemItem::Cancel: return SystemWords::text("Cancel");
    case SystemItem::Edit: return SystemWords::text("Edit");
    case SystemItem::Save: return SystemWords::text("Save");
    case SystemItem::Add: return "+";
    case SystemItem::Trash: return SystemWords::text("Delete");
    case SystemItem::Action: return "Share";
    case SystemItem::Refresh: return "Refresh";
    case SystemItem::Stop: return "Stop";
    case SystemItem::Play: return "Play";
    case SystemItem::Pause: return "Pause";
    case SystemItem::Search: return "Search";
    case SystemItem::Compose: return "Compose";
    case SystemItem::Reply: return "Reply";
    case SystemItem::Camera: return "Camera";
    case SystemItem::Bookmarks: return "Bookmarks";
    case SystemItem::Organize: return "Organize";
    case SystemItem::Rewind: return "Rewind";
    case SystemItem::FastForward: return "Forward";
    case SystemItem::FlexibleSpace:
    case SystemItem::FixedSpace: return {};
    }
    return m_title;
}

void BarButtonItem::trigger()
{
    if (!m_enabled || !action)
        return;
    // The action may drop the last other reference to this item or assign a new action. The local
    // pointer keeps the item alive and the copy keeps the running closure alive until the call
    // returns. shared_from_this() needs an item owned by a shared_ptr.
    auto self = shared_from_this();
    auto a = action;
    a(*this);
}

}
