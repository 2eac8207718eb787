#include "LayoutCheck.h"

#include "Control.h"
#include "Label.h"
#include "ScrollView.h"

#include <cmath>
#include <cstdio>

namespace UI {

namespace {

// Rounding of frames laid out from fractions leaves tenths of points; a person sees none of them.
constexpr double Slack = 0.5;

bool shown(View const& view)
{
    return !view.isHidden() && view.alpha() > 0.01;
}

void collect(View const& view, std::vector<View const*>& out)
{
    if (!shown(view))
        return;
    out.push_back(&view);
    for (auto const& child : view.subviews())
        collect(*child, out);
}

bool within(Rect const& outer, Rect const& inner)
{
    return inner.minX() >= outer.minX() - Slack && inner.maxX() <= outer.maxX() + Slack && inner.minY() >= outer.minY() - Slack
        && inner.maxY() <= outer.maxY() + Slack;
}

// Whether the rectangle (in the view's bounds) can be seen whole: inside every clipping view around
// it and the root, where a scroll view's whole content counts as within reach.
bool reachable(View const& view, Rect rect, View const& root)
{
    View const* child = &view;
    for (View const* outer = view.superview(); outer; child = outer, outer = outer->superview()) {
        rect = child->convertRect(rect, outer);
        auto const* scroll = dynamic_cast<ScrollView const*>(outer);
        if (scroll && scroll->isScrollEnabled()) {
            EdgeInsets inset = scroll->contentInset();
            Size content = scroll->contentSize();
            Rect area { -inset.left, -inset.top, std::max(content.width + inset.left + inset.right, scroll->bounds().width()),
                std::max(content.height + inset.top + inset.bottom, scroll->bounds().height()) };
            if (!within(area, rect))
                return false;
            // Whatever lies in the content is brought into sight by scrolling; what remains is
            // whether the scroll view itself can be seen.
            rect = scroll->bounds();
            continue;
        }
        if ((outer->clipsToBounds() || outer == &root) && !within(outer->bounds(), rect))
            return false;
        if (outer == &root)
            break;
    }
    return true;
}

// The part of the view that can be seen now, in the root's coordinates.
Rect visibleRect(View const& view, View const& root)
{
    Rect visible = view.convertRect(view.bounds(), &root);
    for (View const* outer = view.superview(); outer && outer != &root; outer = outer->superview()) {
        if (outer->clipsToBounds())
            visible = visible.intersection(outer->convertRect(outer->bounds(), &root));
    }
    return visible.intersection(root.bounds());
}

bool takesTouches(View const& view, View const& root)
{
    for (View const* v = &view; v && v != &root; v = v->superview()) {
        if (!v->isUserInteractionEnabled())
            return false;
    }
    return true;
}

bool isControl(View const& view, View const& root)
{
    bool control = dynamic_cast<Control const*>(&view) || !view.accessibilityLabel().empty();
    return control && !view.bounds().isEmpty() && takesTouches(view, root);
}

bool insideControl(View const& view, View const& root)
{
    for (View const* outer = view.superview(); outer && outer != &root; outer = outer->superview()) {
        if (isControl(*outer, root))
            return true;
    }
    return false;
}

// The view right below the root that holds the view: the screen, or an overlay above it.
View const* layerOf(View const& view, View const& root)
{
    View const* v = &view;
    while (v->superview() && v->superview() != &root)
        v = v->superview();
    return v;
}

std::string number(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", std::round(v * 10) / 10);
    return buffer;
}

std::string rectText(Rect const& r)
{
    return "{" + number(r.x()) + ", " + number(r.y()) + ", " + number(r.width()) + ", " + number(r.height()) + "}";
}

}

std::string LayoutCheck::name(View const& view)
{
    std::string line = view.className();
    if (!view.displayText().empty())
        line += " \"" + view.displayText() + "\"";
    else if (!view.accessibilityLabel().empty())
        line += " \"" + view.accessibilityLabel() + "\"";
    else if (view.tag())
        line += " #" + std::to_string(view.tag());
    View const* top = &view;
    while (top->superview())
        top = top->superview();
    return line + " at " + rectText(view.convertRect(view.bounds(), top));
}

std::vector<LayoutCheck::Fault> LayoutCheck::run(View const& root)
{
    std::vector<View const*> views;
    collect(root, views);
    std::vector<Fault> faults;
    std::vector<View const*> controls;
    for (View const* view : views) {
        bool cut = view->isTextCut();
        // A control's own caption goes out of reach with it, and the control tells that.
        if (auto const* label = dynamic_cast<Label const*>(view); !cut && label && !label->isTextCutAllowed() && !label->text().empty()
            && !insideControl(*label, root))
            cut = !reachable(*label, label->textRect(), root);
        if (cut)
            faults.push_back({ Kind::Cut, view, nullptr, "cut: " + name(*view) });
        if (view == &root || !isControl(*view, root))
            continue;
        if (!reachable(*view, view->bounds(), root))
            faults.push_back({ Kind::Outside, view, nullptr, "outside: " + name(*view) });
        controls.push_back(view);
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        Rect a = visibleRect(*controls[i], root);
        if (a.isEmpty())
            continue;
        for (size_t j = i + 1; j < controls.size(); ++j) {
            View const* first = controls[i];
            View const* second = controls[j];
            if (layerOf(*first, root) != layerOf(*second, root) || second->isDescendantOf(first) || first->isDescendantOf(second))
                continue;
            Rect common = a.intersection(visibleRect(*second, root));
            if (common.width() > 1 && common.height() > 1)
                faults.push_back({ Kind::Overlap, first, second, "overlap: " + name(*first) + " and " + name(*second) });
        }
    }
    return faults;
}

}
