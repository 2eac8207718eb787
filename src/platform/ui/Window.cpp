/*
 * Stacks the views of one window: the root controller's view lies at the bottom and overlays are
 * inserted above it by level. The levels sit in a side list keyed by view pointer, and a subview
 * without an entry there counts as Content. addOverlay first drops the entries of views that have
 * left, then reads the list to place the new one. draw paints the status bar strip unless the
 * application hides it.
 */
#include "Window.h"

#include "Application.h"
#include "Painter.h"
#include "ViewController.h"

namespace UI {

Window::Window(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::black());
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (m_rootViewController == controller)
        return;
    auto old = m_rootViewController;
    if (old) {
        old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
        old->endAppearanceTransition();
    }
    m_rootViewController = controller;
    if (controller) {
        auto& v = controller->view();
        v->setFrame(Application::shared().applicationFrame());
        v->setAutoresizingMask(FlexibleSize);
        controller->beginAppearanceTransition(true, false);
        // Index 0 keeps the new root below overlays that are already open.
        insertSubview(v, 0);
        controller->endAppearanceTransition();
    }
}

void Window::makeKeyAndVisible() { setHidden(false); }

Window::Level Window::levelOf(View const* view) const
{
    for (auto const& [v, level] : m_levels) {
        if (v == view)
            return level;
    }
    return Level::Content;
}

void Window::addOverlay(std::shared_ptr<View> view, Level level)
{
    if (!view)
        return;
    // Forget levels of overlays that have left the window.
    std::vector<std::pair<View const*, Level>> alive;
    for (auto const& entry : m_levels) {
        for (auto const& child : subviews()) {
            if (child.get() == entry.first) {
                alive.push_back(entry);
                break;
            }
        }
    }
    m_levels = std::move(alive);
    size_t index = 0;
    auto const& children = subviews();
    for (size_t i = 0; i < children.size(); ++i) {
        // The place is just after the last child of the same or a lower level. With children at
        // Content, Popover and Alert, a Sheet gets index 2, between the last two.
        if (levelOf(children[i].get()) <= level)
            index = i + 1;
    }
    m_levels.emplace_back(view.get(), level);
    insertSubview(std::move(view), index);
}

void Window::layoutSubviews() { }

void Window::draw(Painter& painter, Rect const&)
{
    auto& app = Application::shared();
    if (app.isStatusBarHidden())
        return;
    Rect bar = app.statusBarFrame();
    painter.fillRect(bar, Color::black());
    painter.drawText("Zelvo", Font::boldSystemFont(12), Color::white(0.85), bar.insetBy(8, 0), TextAlignment::Left);
    if (app.isNetworkActivityIndicatorVisible())
        painter.fillEllipse({ bar.maxX() - 16, bar.y() + 6, 8, 8 }, Color::white(0.85));
}

}
