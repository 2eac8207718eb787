#include "LayoutCheck.h"

#include "Control.h"
#include "Label.h"
#include "Painter.h"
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

// Whether scrolling by some d within the scroll view's range moves the span [low, high] of its
// content (along one axis, in the coordinates of its area at the current offset) wholly into the
// seen part [seenLow, seenHigh] and clear of [coverLow, coverHigh], which does not scroll.
bool scrollsClearAlong(double low, double high, double seenLow, double seenHigh, double coverLow, double coverHigh, double offset,
    double least, double most)
{
    double from = std::max(high - seenHigh, std::min(least, offset) - offset);
    double to = std::min(low - seenLow, std::max(most, offset) - offset);
    if (from > to + Slack)
        return false;
    return to >= high - coverLow - Slack || from <= low - coverHigh + Slack;
}

// Whether the scroll view that holds the text, where what lies over it (`cover`, in the root's
// coordinates) is not inside it too, can scroll the text into sight clear of it: a list that runs
// on behind a bar or a button at its edge shows each row whole once scrolled. What scrolls with
// the text leaves it under.
bool scrollsClear(View const& text, Rect drawn, View const& over, Rect cover, View const& root)
{
    for (View const* outer = text.superview(); outer && outer != &root; outer = outer->superview()) {
        if (!isScrolling(*outer))
            continue;
        if (over.isDescendantOf(outer))
            return false;
        auto const& scroll = static_cast<ScrollView const&>(*outer);
        Rect seen = window(scroll, root);
        Rect c = scroll.convertRectFrom(cover, &root);
        Rect r = text.convertRect(drawn, &scroll);
        Point offset = scroll.contentOffset();
        Point most = scroll.maximumContentOffset();
        EdgeInsets inset = scroll.contentInset();
        return scrollsClearAlong(r.minY(), r.maxY(), seen.minY(), seen.maxY(), c.minY(), c.maxY(), offset.y, -inset.top, most.y)
            || scrollsClearAlong(r.minX(), r.maxX(), seen.minX(), seen.maxX(), c.minX(), c.maxX(), offset.x, -inset.left, most.x);
    }
    return false;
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

// Where a text field draws its text (or its placeholder, or a password's dots), in its bounds.
Rect fieldTextRect(TextField const& field)
{
    std::string const& text = field.text().empty() ? field.placeholder() : field.text();
    if (text.empty())
        return {};
    double inset = field.borderStyle() == TextField::BorderStyle::None ? 0 : 7;
    Rect area = field.bounds().insetBy(inset, 0);
    double width = std::min(area.width(), field.effectiveFont().sizeOfText(text).width);
    double x = area.x();
    if (field.textAlignment() == TextAlignment::Center)
        x = area.midX() - width / 2;
    else if (field.textAlignment() == TextAlignment::Right)
        x = area.maxX() - width;
    return { x, area.y(), width, area.height() };
}

// The text a view draws, in its bounds; empty for a view that draws none.
Rect drawnText(View const& view)
{
    if (auto const* label = dynamic_cast<Label const*>(&view); label && !label->text().empty())
        return label->textRect().intersection(label->bounds());
    if (auto const* field = dynamic_cast<TextField const*>(&view))
        return fieldTextRect(*field);
    return {};
}

double shownAlpha(View const& view)
{
    double alpha = 1;
    for (View const* v = &view; v; v = v->superview())
        alpha *= v->alpha();
    return alpha;
}

// The view's own painting (what it draws, and its background when asked; not its subviews) over
// `area` of the root, at a pixel a point.
std::shared_ptr<Image> ownPainting(View const& view, View const& root, Rect area, bool background)
{
    Point at = view.convertPoint(view.bounds().origin, &root);
    Point origin = view.bounds().origin;
    auto& drawn = const_cast<View&>(view);
    return Painter::renderImage(area.size, 1, [&](Painter& painter) {
        painter.translate(at.x - area.x(), at.y - area.y());
        if (background) {
            Rect local { {}, view.bounds().size };
            if (view.cornerRadius() > 0)
                painter.fillRoundedRect(local, view.cornerRadius(), view.backgroundColor());
            else
                painter.fillRect(local, view.backgroundColor());
        }
        painter.translate(-origin.x, -origin.y);
        drawn.draw(painter, drawn.bounds());
        if (drawn.drawHook)
            drawn.drawHook(drawn, painter);
    });
}

// Whether `over`, drawn after `text`, hides some of its letters within `area` of the root: both are
// drawn there alone, and a pixel where the text is at least half opaque is hidden where what lies
// over it is at least half opaque too. The clear parts of a picture (a shadow's upper part, a
// badge's corners) and the gaps between letters hide nothing.
bool hidesLetters(View const& text, View const& over, View const& root, Rect area)
{
    double alpha = shownAlpha(over);
    if (alpha < 0.5)
        return false;
    area = { std::floor(area.x()), std::floor(area.y()), std::ceil(area.maxX()) - std::floor(area.x()), std::ceil(area.maxY()) - std::floor(area.y()) };
    auto letters = ownPainting(text, root, area, false);
    auto cover = ownPainting(over, root, area, true);
    if (!letters || !cover)
        return false;
    for (int y = 0; y < letters->pixelHeight(); ++y) {
        for (int x = 0; x < letters->pixelWidth(); ++x) {
            if (letters->pixel(x, y).alpha >= 0.5 && cover->pixel(x, y).alpha * alpha >= 0.5)
                return true;
        }
    }
    return false;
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
    // Views are collected in the order they are drawn: whatever comes after a text, other than the
    // views inside it, is drawn over it.
    for (size_t i = 0; i < views.size(); ++i) {
        View const* text = views[i];
        Rect drawn = drawnText(*text);
        if (text == &root || drawn.isEmpty())
            continue;
        Rect seen = text->convertRect(drawn, &root).intersection(visibleRect(*text, root));
        if (seen.width() <= 1 || seen.height() <= 1)
            continue;
        for (size_t j = i + 1; j < views.size(); ++j) {
            View const* over = views[j];
            if (over->isDescendantOf(text) || layerOf(*over, root) != layerOf(*text, root))
                continue;
            Rect common = visibleRect(*over, root).intersection(seen);
            if (common.width() <= 1 || common.height() <= 1 || !hidesLetters(*text, *over, root, common)
                || scrollsClear(*text, drawn, *over, visibleRect(*over, root), root))
                continue;
            faults.push_back({ Kind::Covered, text, over, "covered: " + name(*text) + " lies under " + name(*over) });
            break;
        }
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
