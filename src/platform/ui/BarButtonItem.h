#pragma once

#include "Color.h"
#include "Image.h"

#include <functional>
#include <memory>
#include <string>

namespace UI {

class View;

// An item of a navigation bar or toolbar: a title, an image, a system item or a custom view, with
// an action. The bar makes the button that shows it.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    enum class Style { Plain, Bordered, Done };
    enum class SystemItem { None, Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action, Organize, Bookmarks, Search, Refresh, Stop, Camera, Trash, Play, Pause, Rewind, FastForward };
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem(std::string title, Style style, Action action = {});
    BarButtonItem(ImageRef image, Style style, Action action = {});
    BarButtonItem(SystemItem item, Action action = {});
    explicit BarButtonItem(std::shared_ptr<View> customView);

    std::string const& title() const { return m_title; }
    void setTitle(std::string title);
    ImageRef const& image() const { return m_image; }
    void setImage(ImageRef image);
    Style style() const { return m_style; }
    void setStyle(Style style);
    SystemItem systemItem() const { return m_systemItem; }
    std::shared_ptr<View> const& customView() const { return m_customView; }
    void setCustomView(std::shared_ptr<View> view);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    double width() const { return m_width; }
    void setWidth(double width);
    Color const& tintColor() const { return m_tint; }
    void setTintColor(Color color);

    Action action;
    // The bar that shows the item listens here to rebuild its button.
    std::function<void()> changed;

    // The title a system item shows ("Done", "Cancel", "Edit"...).
    std::string displayTitle() const;
    // What a tap on the item's button does.
    void trigger();

    // The view that shows the item on its bar, once a bar shows it (for popovers presented from it).
    std::weak_ptr<View> shownView;

private:
    void notify();
    std::string m_title;
    ImageRef m_image;
    Style m_style { Style::Plain };
    SystemItem m_systemItem { SystemItem::None };
    std::shared_ptr<View> m_customView;
    bool m_enabled { true };
    int m_tag { 0 };
    double m_width { 0 };
    Color m_tint { Color::clear() };
};

}
