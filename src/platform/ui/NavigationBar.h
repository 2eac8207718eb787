#pragma once

#include "Label.h"
#include "NavigationItem.h"
#include "View.h"

#include <functional>
#include <optional>

namespace UI {

class Button;

// The bar across the top of a navigation controller: a way back (or the left items), the title or
// title view in the middle, and the right items.
class NavigationBar : public View {
public:
    enum class Style { Default, Black, BlackTranslucent };
    static constexpr double Height = 44;

    explicit NavigationBar(Rect frame = {});
    std::string className() const override { return "NavigationBar"; }

    Color const& tintColor() const { return m_tint; }
    void setTintColor(Color color);
    Style barStyle() const { return m_style; }
    void setBarStyle(Style style);
    ImageRef const& backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(ImageRef image);

    // What the bar shows: the top screen's item and, when it is not the first, the way back titled
    // by the screen below it.
    void showItem(NavigationItem* top, std::optional<std::string> backTitle);
    NavigationItem* topItem() const { return m_top; }
    std::function<void()> onBack;
    // The system's word on the way back, in the first preferred language it speaks: for a screen
    // below without a title, or one whose title is too long for the button.
    static std::string backWord();

    // The button or custom view that stands for a bar item now (for popovers presented from it).
    View* viewForItem(BarButtonItem const* item) const;

    void layoutSubviews() override;
    void draw(Painter& painter, Rect const& dirty) override;

private:
    std::shared_ptr<View> makeItemView(std::shared_ptr<BarButtonItem> const& item);
    void rebuild();

    Color m_tint { Color::rgb255(115, 135, 160) };
    Style m_style { Style::Default };
    ImageRef m_backgroundImage;
    NavigationItem* m_top { nullptr };
    std::optional<std::string> m_backTitle;
    std::vector<std::shared_ptr<View>> m_left;
    std::vector<std::shared_ptr<View>> m_right;
    std::vector<std::pair<BarButtonItem const*, std::weak_ptr<View>>> m_itemViews;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<View> m_titleView;
};

}
