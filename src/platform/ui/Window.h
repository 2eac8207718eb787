#pragma once

#include "View.h"

namespace UI {

// The application's one window: the root screen's view fills the area below the status bar; modal
// screens, popovers, sheets, alerts and the keyboard lie above it, in that order.
class Window : public View {
public:
    explicit Window(Rect frame = {});
    std::string className() const override { return "Window"; }
    Window* window() const override { return const_cast<Window*>(this); }

    std::shared_ptr<ViewController> const& rootViewController() const { return m_rootViewController; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    void makeKeyAndVisible();

    // Adds an overlay (modal screen, popover, edit menu, alert...) at its level, above every lower level.
    enum class Level { Content = 0, Modal = 1, Popover = 2, Sheet = 3, Menu = 4, Alert = 5, Keyboard = 6 };
    void addOverlay(std::shared_ptr<View> view, Level level);
    Level levelOf(View const* view) const;

    void layoutSubviews() override;
    void draw(Painter& painter, Rect const& dirty) override;

private:
    std::shared_ptr<ViewController> m_rootViewController;
    std::vector<std::pair<View const*, Level>> m_levels;
};

}
