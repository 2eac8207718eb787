/*
 * Keeps one shared menu and builds its bubble of buttons afresh each time it is shown. The items
 * and the target rectangle have to be set first, because showing reads both once. The bubble
 * pointer is also the visible state: a tapped command, a touch outside and a plain hide all clear
 * it through setMenuVisible.
 */
#include "MenuController.h"

#include "Application.h"
#include "Button.h"
#include "Font.h"
#include "Label.h"
#include "Window.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

constexpr double ItemHeight = 38;
constexpr double ItemPadding = 14;
constexpr double Gap = 8;

}

MenuController& MenuController::sharedMenuController()
{
    static MenuController s_controller;
    return s_controller;
}

void MenuController::setTargetRect(Rect rect, View const* view)
{
    // Converted at once, so the target does not follow a view that moves later; without a view the
    // rectangle is taken as window coordinates.
    m_target = view ? view->convertRect(rect, nullptr) : rect;
}

void MenuController::setMenuVisible(bool visible, bool)
{
    // The old bubble goes even when showing, so a second show never leaves two. With no items the
    // call only hides.
    if (m_menuView) {
        m_menuView->removeFromSuperview();
        m_menuView.reset();
    }
    if (visible && !m_items.empty())
        show();
}

void MenuController::show()
{
    auto& window = Application::shared().window();
    auto bubble = std::make_shared<View>();
    bubble->setBackgroundColor(Color::rgb255(30, 30, 30, 0.94));
    bubble->setCornerRadius(8);
    bubble->setClipsToBounds(true);
    Font font = Font::boldSystemFont(15);
    double x = 0;
    for (size_t index = 0; index < m_items.size(); ++index) {
        auto const& item = m_items[index];
        auto button = Button::buttonWithType(Button::Type::Custom);
        button->setTitle(item.title);
        button->setTitleColor(Color::white());
        button->setTitleColor(Color::white(0.6), Control::Highlighted);
        button->titleLabel().setFont(font);
        button->setAccessibilityLabel(item.title);
        double width = std::ceil(font.sizeOfText(item.title).width) + 2 * ItemPadding;
        button->setFrame({ x, 0, width, ItemHeight });
        // The command runs after the menu has gone, so it may show the menu again.
        button->addTarget(Control::TouchUpInside, [this, index](Control&) {
            // Looked up at the tap, so the index is checked against a list that may have become
            // shorter. The copy keeps the action alive while it runs, even if it replaces the
            // items.
            auto action = index < m_items.size() ? m_items[index].action : nullptr;
            setMenuVisible(false);
            if (action)
                action();
        });
        bubble->addSubview(button);
        x += width;
    }
    Rect bounds = window.bounds();
    double width = std::min(x, bounds.width() - 2 * Gap);
    // With a target at y 100 the top is 100 - 8 - 38 = 54.
    double top = m_target.y() - Gap - ItemHeight;
    if (top < Application::shared().statusBarFrame().maxY() + Gap)
        top = m_target.maxY() + Gap;
    // The inner max keeps the upper limit from falling below Gap in a tiny window, which
    // std::clamp requires.
    top = std::clamp(top, Gap, std::max(Gap, bounds.height() - ItemHeight - Gap));
    double left = std::clamp(m_target.center().x - width / 2, Gap, std::max(Gap, bounds.width() - width - Gap));
    bubble->setFrame({ left, top, width, ItemHeight });
    m_menuView = bubble;
    window.addOverlay(bubble, Window::Level::Menu);
}

void MenuController::touchBegan(Point pointInWindow)
{
    if (!m_menuView)
        return;
    if (!m_menuView->frame().contains(pointInWindow))
        setMenuVisible(false);
}

}
