/*
 * Turns the navigation item last passed to showItem into a row of buttons and views, and paints
 * the strip behind them. A new item, tint or style goes through rebuild(), which discards the old
 * views, makes new ones with makeItemView and asks for layout; layoutSubviews then places them at
 * the sizes they were given when made. Each bar item shown also receives a change callback, which
 * updates its button at once or queues another rebuild on the main run loop.
 */
#include "NavigationBar.h"

#include "Button.h"
#include "Painter.h"

#include "SystemWords.h"

#include <foundation/RunLoop.h>

#include <cmath>

namespace UI {

namespace {

// Used twice in rebuild(): a back title that measures wider is swapped for the system word, and
// the final width is capped here even if that word is wider too.
constexpr double BackButtonMaximumWidth = 160;

// A bordered bar button, or the arrow-shaped way back.
class BarItemButton final : public Button {
public:
    BarItemButton(BarButtonItem::Style style, bool back, Color tint)
        : m_style(style)
        , m_back(back)
        , m_tint(std::move(tint))
    {
        titleLabel().setFont(Font::boldSystemFont(12));
        setTitleColor(Color::white());
        setTitleShadowColor(Color::white(0, 0.5));
        // The back button needs the larger left inset because the slope of its arrow takes up the
        // first 12 points.
        setContentEdgeInsets({ 0, back ? 14.0 : 9.0, 0, 9 });
    }
    std::string className() const override { return m_back ? "BackButton" : "BarButton"; }
    void draw(Painter& painter, Rect const& dirty) override
    {
        // The view is as tall as the bar, 44, but the shape loses 7 at the top and at the bottom,
        // so 30 are painted.
        Rect b = bounds().insetBy(0, 7);
        Color fill = m_style == BarButtonItem::Style::Done ? Color::rgb255(40, 100, 220) : m_tint;
        if (isHighlighted())
            fill = Color::rgb(fill.red * 0.7, fill.green * 0.7, fill.blue * 0.7);
        if (!isEnabled())
            fill = fill.withAlpha(0.5);
        // The arrow ignores the style. Among the other buttons, Plain gets no shape at all.
        if (m_back) {
            painter.fillPolygon({ { b.x(), b.midY() }, { b.x() + 12, b.y() }, { b.maxX(), b.y() }, { b.maxX(), b.maxY() }, { b.x() + 12, b.maxY() } }, fill);
        } else if (m_style != BarButtonItem::Style::Plain) {
            painter.fillRoundedRect(b, 5, fill);
            painter.strokeRoundedRect(b, 5, Color::white(0, 0.35));
        }
        Button::draw(painter, dirty);
    }

private:
    BarButtonItem::Style m_style;
    bool m_back;
    Color m_tint;
};

}

NavigationBar::NavigationBar(Rect frame)
    : View(frame)
{
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setBackgroundColor(Color::clear());
    m_titleLabel->setFont(Font::boldSystemFont(20));
    m_titleLabel->setTextColor(Color::white());
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setShadow(Color::white(0, 0.5), { 0, -1 });
    // A narrow bar (a popover's) with a back button leaves a long title little room: it shrinks a
    // little before it is cut.
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_titleLabel->setMinimumFontSize(14);
    addSubview(m_titleLabel);
}

std::string NavigationBar::backWord() { return SystemWords::text("Back"); }

void NavigationBar::setTintColor(Color color)
{
    m_tint = std::move(color);
    rebuild();
}

void NavigationBar::setBarStyle(Style style)
{
    m_style = style;
    // Both dark styles overwrite the tint, so a caller who wants another colour with them must
    // call setTintColor after this.
    if (style != Style::Default)
        m_tint = Color::white(0.1);
    rebuild();
}

void NavigationBar::setBackgroundImage(ImageRef image)
{
    m_backgroundImage = std::move(image);
    setNeedsDisplay();
}

void NavigationBar::showItem(NavigationItem* top, std::optional<std::string> backTitle)
{
    // Held as a plain pointer and read again on every rebuild, so the item must outlive its stay
    // here; pass another item or null before it is destroyed.
    m_top = top;
    m_backTitle = std::move(backTitle);
    rebuild();
}

std::shared_ptr<View> NavigationBar::makeItemView(std::shared_ptr<BarButtonItem> const& item)
{
    std::shared_ptr<View> view;
    if (item->customView()) {
        view = item->customView();
    } else {
        auto button = std::make_shared<BarItemButton>(item->style(), false, item->tintColor().isClear() ? m_tint : item->tintColor());
        if (item->image())
            button->setImage(item->image());
        else
            button->setTitle(item->displayTitle());
        button->setEnabled(item->isEnabled());
        button->setTag(item->tag());
        // Held weakly so that the button does not keep its item alive; a tap after the item is
        // gone does nothing.
        std::weak_ptr<BarButtonItem> weak = item;
        button->addTarget(Control::TouchUpInside, [weak](Control&) {
            if (auto i = weak.lock())
                i->trigger();
        });
        Size s = button->sizeThatFits({});
        // An explicit width above zero wins, even one below 44. Otherwise a measured 30.2 becomes
        // 44, and 60.3 is rounded up to 61.
        double width = item->width() > 0 ? item->width() : std::max(s.width, 44.0);
        button->setFrame({ 0, 0, std::ceil(width), Height });
        view = button;
    }
    // The button follows its item: turned on or off at once (often from inside an action, while
    // the button is being tapped), made again on a later turn for anything that changes its look.
    std::weak_ptr<View> weakBar = weak_from_this();
    std::weak_ptr<View> weakView = view;
    std::weak_ptr<BarButtonItem> weakItem = item;
    // The look is captured as it was when this view was made, so later changes are compared with
    // what the bar shows and not with the previous change.
    item->changed = [weakBar, weakView, weakItem, title = item->displayTitle(), image = item->image(), style = item->style(),
                        custom = item->customView(), width = item->width()] {
        auto item = weakItem.lock();
        if (!item)
            return;
        // A custom view is left alone here, even when it is itself a Control.
        if (auto button = std::dynamic_pointer_cast<Control>(weakView.lock()); button && !custom)
            button->setEnabled(item->isEnabled());
        if (item->displayTitle() == title && item->image() == image && item->style() == style && item->customView() == custom && item->width() == width)
            return;
        // The bar must be owned by a shared_ptr, or the weak reference is empty and this rebuild
        // does nothing. The same check skips a bar destroyed before the later turn.
        Foundation::RunLoop::main().performLater([weakBar] {
            if (auto bar = std::static_pointer_cast<NavigationBar>(weakBar.lock()))
                bar->rebuild();
        });
    };
    item->shownView = view;
    m_itemViews.emplace_back(item.get(), view);
    return view;
}

// Matches by address. The result is null for an item not on the bar, and the back button made in
// rebuild() is not registered here. The next rebuild may replace the view, so callers should not
// keep the pointer.
View* NavigationBar::viewForItem(BarButtonItem const* item) const
{
    for (auto const& [i, view] : m_itemViews) {
        if (i == item)
            return view.lock().get();
    }
    return nullptr;
}

void NavigationBar::rebuild()
{
    // The old views must leave the bar before the lists are cleared, since the lists are what
    // tells which subviews to remove.
    for (auto& v : m_left)
        v->removeFromSuperview();
    for (auto& v : m_right)
        v->removeFromSuperview();
    if (m_titleView)
        m_titleView->removeFromSuperview();
    m_left.clear();
    m_right.clear();
    m_itemViews.clear();
    m_titleView.reset();
    if (!m_top) {
        m_titleLabel->setText({});
        setNeedsLayout();
        return;
    }
    for (auto const& item : m_top->leftBarButtonItems())
        m_left.push_back(makeItemView(item));
    // Left items take the place of the way back, which also needs a back title and an item that
    // does not hide it.
    if (m_left.empty() && m_backTitle && !m_top->hidesBackButton()) {
        auto back = std::make_shared<BarItemButton>(BarButtonItem::Style::Bordered, true, m_tint);
        back->setTitle(*m_backTitle);
        // onBack is read at the time of the tap, so it can be assigned after the button is made.
        back->addTarget(Control::TouchUpInside, [this](Control&) {
            if (onBack)
                onBack();
        });
        Size s = back->sizeThatFits({});
        // As on the tablet, a title too long for the way back gives way to the system's own word.
        if (s.width > BackButtonMaximumWidth) {
            back->setTitle(backWord());
            s = back->sizeThatFits({});
        }
        back->setFrame({ 0, 0, std::min(std::max(s.width, 50.0), BackButtonMaximumWidth), Height });
        m_left.push_back(back);
    }
    for (auto const& item : m_top->rightBarButtonItems())
        m_right.push_back(makeItemView(item));
    for (auto& v : m_left)
        addSubview(v);
    for (auto& v : m_right)
        addSubview(v);
    m_titleView = m_top->titleView();
    if (m_titleView)
        addSubview(m_titleView);
    // The label stays on the bar and is only emptied while a title view stands in for it.
    m_titleLabel->setText(m_titleView ? std::string {} : m_top->title());
    setNeedsLayout();
}

void NavigationBar::layoutSubviews()
{
    Rect b = bounds();
    double x = 5;
    for (auto& v : m_left) {
        Rect f = v->frame();
        v->setFrame({ x, std::floor((b.height() - f.height()) / 2), f.width(), f.height() });
        x += f.width() + 5;
    }
    // Right items are placed from the edge inwards, so the first in the list ends up rightmost.
    double right = b.width() - 5;
    for (auto& v : m_right) {
        Rect f = v->frame();
        right -= f.width();
        v->setFrame({ right, std::floor((b.height() - f.height()) / 2), f.width(), f.height() });
        right -= 5;
    }
    // The wider side is reserved on both sides to keep the title centred. On a bar 320 wide with a
    // left item of 60 and a right one of 44, x is 70 and right is 266, so side is 70 and the title
    // gets 70 to 250; a title wider than those 180 gets 70 to 266.
    double side = std::max(x, b.width() - right);
    Rect middle { side, 0, std::max(0.0, b.width() - 2 * side), b.height() };
    // A title too wide to stay centred on the bar takes all the room between the items instead.
    if (m_titleLabel->font().sizeOfText(m_titleLabel->text()).width > middle.width())
        middle = { x, 0, std::max(0.0, right - x), b.height() };
    // A title view keeps its own size and is centred on the whole bar, whatever room the items
    // take.
    if (m_titleView) {
        Rect f = m_titleView->frame();
        m_titleView->setFrame({ std::floor(b.midX() - f.width() / 2), std::floor((b.height() - f.height()) / 2), f.width(), f.height() });
    }
    m_titleLabel->setFrame(middle);
}

void NavigationBar::draw(Painter& painter, Rect const&)
{
    Rect b = bounds();
    if (m_backgroundImage) {
        painter.drawImage(*m_backgroundImage, b);
        return;
    }
    // Each channel is lightened and capped at 1: 0.1 becomes 0.175, while 0.8 would give 1.05 and
    // stays at 1.
    Color top = Color::rgb(std::min(1.0, m_tint.red * 1.25 + 0.05), std::min(1.0, m_tint.green * 1.25 + 0.05), std::min(1.0, m_tint.blue * 1.25 + 0.05));
    painter.fillVerticalGradient(b, top, m_tint);
    painter.drawLine({ 0, b.maxY() - 0.5 }, { b.maxX(), b.maxY() - 0.5 }, Color::white(0, 0.5));
}

}
