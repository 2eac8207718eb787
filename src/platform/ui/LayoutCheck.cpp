#include "LayoutCheck.h"

#include "Control.h"
#include "Label.h"
#include "ScrollView.h"
#include "SegmentedControl.h"
#include "TextEngine.h"
#include "TextField.h"

#include <cmath>
#include <cstdio>
#include <optional>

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

bool isScrolling(View const& view)
{
    auto const* scroll = dynamic_cast<ScrollView const*>(&view);
    return scroll && scroll->isScrollEnabled();
}

// The part of the scroll view's own area (its bounds, at the current offset) that the views around it
// let be seen, up to the next scroll view around it (whose scrolling moves all of it) or the root.
Rect window(ScrollView const& scroll, View const& root)
{
    Rect visible = scroll.bounds();
    for (View const* outer = scroll.superview(); outer; outer = outer->superview()) {
        if (isScrolling(*outer))
            break;
        if (outer->clipsToBounds() || outer == &root)
            visible = visible.intersection(outer->convertRect(outer->bounds(), &scroll));
        if (outer == &root)
            break;
    }
    return visible;
}

// Whether some offset within the scroll view's range shows the whole span [low, high] of its content
// inside the seen part [seenLow, seenHigh] of its area (both along one axis, in content coordinates
// at the current offset).
bool showable(double low, double high, double seenLow, double seenHigh, double offset, double least, double most)
{
    // Scrolling by d moves the content by -d against the area.
    double from = std::max(high - seenHigh, std::min(least, offset) - offset);
    double to = std::min(low - seenLow, std::max(most, offset) - offset);
    return from <= to + Slack;
}

// Whether the rectangle (in the view's bounds) can be seen whole: inside every clipping view around
// it and the root, where a scroll view may scroll it into the part of its area that can be seen.
bool reachable(View const& view, Rect rect, View const& root)
{
    View const* child = &view;
    for (View const* outer = view.superview(); outer; child = outer, outer = outer->superview()) {
        rect = child->convertRect(rect, outer);
        if (isScrolling(*outer)) {
            auto const& scroll = static_cast<ScrollView const&>(*outer);
            Rect seen = window(scroll, root);
            Point offset = scroll.contentOffset();
            Point most = scroll.maximumContentOffset();
            EdgeInsets inset = scroll.contentInset();
            if (seen.isEmpty() || !showable(rect.minX(), rect.maxX(), seen.minX(), seen.maxX(), offset.x, -inset.left, most.x)
                || !showable(rect.minY(), rect.maxY(), seen.minY(), seen.maxY(), offset.y, -inset.top, most.y))
                return false;
            // What remains is whether the part of the scroll view that shows it can be seen, which
            // only a scroll view further out may change.
            rect = seen;
            continue;
        }
        if ((outer->clipsToBounds() || outer == &root) && !within(outer->bounds(), rect))
            return false;
        if (outer == &root)
            break;
    }
    return true;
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

// Characters of the texts the view draws that no installed font has (whether a font has a
// character does not depend on its size).
int unknownGlyphs(View const& view)
{
    if (auto const* label = dynamic_cast<Label const*>(&view))
        return TextEngine::unknownGlyphs(label->font(), label->text());
    if (auto const* field = dynamic_cast<TextField const*>(&view)) {
        // Secure text shows as dots, which the fonts have.
        if (field->text().empty() || !field->isSecureTextEntry())
            return TextEngine::unknownGlyphs(field->font(), field->text().empty() ? field->placeholder() : field->text());
        return 0;
    }
    if (auto const* segments = dynamic_cast<SegmentedControl const*>(&view)) {
        int count = 0;
        for (int i = 0; i < segments->numberOfSegments(); ++i)
            count += TextEngine::unknownGlyphs(Font::boldSystemFont(16), segments->titleForSegmentAtIndex(i));
        return count;
    }
    return 0;
}

// The size a label or a text field shrank its text to, when that is below what reads.
std::optional<double> unreadableSize(View const& view)
{
    std::optional<Font> set, drawn;
    if (auto const* label = dynamic_cast<Label const*>(&view); label && label->adjustsFontSizeToFitWidth() && !label->text().empty()) {
        set = label->font();
        drawn = label->effectiveFont();
    } else if (auto const* field = dynamic_cast<TextField const*>(&view); field && field->adjustsFontSizeToFitWidth()) {
        set = field->font();
        drawn = field->effectiveFont();
    }
    if (!drawn || drawn->pointSize() >= set->pointSize() || drawn->pointSize() >= Font::SmallestReadableSize)
        return std::nullopt;
    return drawn->pointSize();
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

Rect LayoutCheck::visibleRect(View const& view, View const& root)
{
    Rect visible = view.convertRect(view.bounds(), &root);
    for (View const* outer = view.superview(); outer && outer != &root; outer = outer->superview()) {
        if (outer->clipsToBounds())
            visible = visible.intersection(outer->convertRect(outer->bounds(), &root));
    }
    return visible.intersection(root.bounds());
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
        if (auto size = unreadableSize(*view)) {
            char points[32];
            std::snprintf(points, sizeof points, "%g", *size);
            faults.push_back({ Kind::Small, view, nullptr, "small: " + name(*view) + " shrinks to " + points + " points" });
        }
        if (int boxes = unknownGlyphs(*view))
            faults.push_back({ Kind::Glyphs, view, nullptr, "glyphs: " + name(*view) + " has " + std::to_string(boxes) + " character(s) no installed font draws" });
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
