/*
 * Drives the running app the way a person would, for tests: it finds views by text, tag or class,
 * sends touches, wheel turns and keys, answers dialogs, scrolls and reports the state of the
 * screen. The finders walk the view tree from the window, front-most first, and the actions turn a
 * found view into a point in the window before handing it to the app. Views are laid out before
 * their positions are read, since pending layout would give old ones. Actions mostly report
 * failure as false rather than raising an error.
 */
#include "TestDriver.h"

#include "ActionSheet.h"
#include "AlertView.h"
#include "Control.h"
#include "Painter.h"
#include "Pasteboard.h"
#include "PopoverController.h"
#include "ScrollView.h"
#include "TableViewCell.h"
#include "TextInput.h"
#include "Window.h"

#include <foundation/RunLoop.h>

#include <algorithm>
#include <map>
#include <optional>

namespace UI {

// True when the view is in a window and neither it nor a superview is hidden or practically
// transparent. Each alpha is tested by itself, not multiplied with the others. A view scrolled out
// of sight still counts as shown.
bool TestDriver::isShown(View const& view)
{
    if (!view.window())
        return false;
    for (View const* v = &view; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() <= 0.01)
            return false;
    }
    return true;
}

// Walks the tree depth first and tests children before their parent, so a label is found ahead of
// the button that holds it. A hidden or transparent view cuts off its whole subtree. With
// firstOnly set, out must be empty at the call, as anything in it ends the walk early.
void TestDriver::collect(View* view, std::function<bool(View&)> const& predicate, std::vector<View*>& out, bool firstOnly) const
{
    if (view->isHidden() || view->alpha() <= 0.01)
        return;
    // Front-most first: later subviews lie above earlier ones.
    auto children = view->subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        collect(it->get(), predicate, out, firstOnly);
        if (firstOnly && !out.empty())
            return;
    }
    if (predicate(*view))
        out.push_back(view);
}

View* TestDriver::find(std::function<bool(View&)> const& predicate) const
{
    // What is found is what a person would see: laid out first.
    app().window().layoutIfNeeded();
    std::vector<View*> out;
    collect(&app().window(), predicate, out, true);
    return out.empty() ? nullptr : out.front();
}

// The whole text must match exactly, either as displayed or as the accessibility label; part of a
// text is not enough.
static bool shows(View& view, std::string const& text)
{
    return view.displayText() == text || view.accessibilityLabel() == text;
}

View* TestDriver::findByText(std::string const& text) const
{
    return find([&](View& v) { return shows(v, text); });
}

std::vector<View*> TestDriver::findAllByText(std::string const& text) const
{
    app().window().layoutIfNeeded();
    std::vector<View*> out;
    collect(&app().window(), [&](View& v) { return shows(v, text); }, out, false);
    return out;
}

View* TestDriver::findByTag(int tag) const
{
    return find([&](View& v) { return v.tag() == tag; });
}

View* TestDriver::findByClass(std::string const& className) const
{
    return find([&](View& v) { return v.className() == className; });
}

std::vector<View*> TestDriver::findAllByClass(std::string const& className) const
{
    app().window().layoutIfNeeded();
    std::vector<View*> out;
    collect(&app().window(), [&](View& v) { return v.className() == className; }, out, false);
    return out;
}

// Tells whether a touch at the middle of the view's visible part would land on it. The point is
// set as soon as some part is visible, even if the answer is then false because another view
// covers it; with nothing visible it is left as it was.
bool TestDriver::reaches(View* view, Point& point) const
{
    Rect visible = LayoutCheck::visibleRect(*view, app().window());
    if (visible.isEmpty())
        return false;
    point = visible.center();
    View* hit = app().window().hitTest(point);
    // A view that takes no touches itself (a label in a button) is reached through the first
    // superview that does.
    View* receiver = view;
    while (receiver && !receiver->isUserInteractionEnabled())
        receiver = receiver->superview();
    // A hit on a subview counts as well. For a label that takes no touches inside a button, the
    // hit test yields the button, which is also the receiver found above.
    return hit && (hit->isDescendantOf(view) || hit == receiver);
}

// Taps the view and tells whether the tap reached it. If something covers the view, the tap is
// still sent and lands on the cover, as a finger would, but the result is false.
bool TestDriver::tap(View* view)
{
    if (!view || !isShown(*view))
        return false;
    app().window().layoutIfNeeded();
    Point p;
    bool reached = reaches(view, p);
    // Without a visible part the point was never set, so there is nowhere to tap.
    if (!reached && LayoutCheck::visibleRect(*view, app().window()).isEmpty())
        return false;
    app().tap(p);
    return reached;
}

bool TestDriver::wheel(View* view, double dx, double dy)
{
    if (!view || !isShown(*view))
        return false;
    app().window().layoutIfNeeded();
    Rect visible = LayoutCheck::visibleRect(*view, app().window());
    if (visible.isEmpty())
        return false;
    bool taken = app().sendWheel(visible.center(), dx, dy);
    // Laid out again so that the caller finds the views at their new positions.
    app().window().layoutIfNeeded();
    return taken;
}

bool TestDriver::tapText(std::string const& text)
{
    auto candidates = findAllByText(text);
    // A control showing or named by the text is what a person means before a plain text of the same
    // words: a switch named after its row rather than the row's caption or the screen's title.
    auto isControl = [](View* view) { return dynamic_cast<Control*>(view) || !view->accessibilityLabel().empty(); };
    // A stable partition keeps the front-most order within both groups.
    std::stable_partition(candidates.begin(), candidates.end(), isControl);
    for (View* view : candidates) {
        Point p;
        if (reaches(view, p)) {
            app().tap(p);
            return true;
        }
    }
    // No candidate can be reached. The first one goes through the plain tap, which may hit
    // whatever covers it; null, for a text that was not found, gives false.
    return tap(candidates.empty() ? nullptr : candidates.front());
}

bool TestDriver::tapTag(int tag) { return tap(findByTag(tag)); }

void TestDriver::tapPoint(Point point)
{
    app().window().layoutIfNeeded();
    app().tap(point);
}

// Sends a touch along a straight line in even steps. From y 0 to 100 in 4 steps the moves are at
// 25, 50, 75 and 100, so the last move is already at the end point. With zero steps the touch
// begins and ends without a move.
void TestDriver::drag(Point from, Point to, int steps)
{
    app().window().layoutIfNeeded();
    app().sendTouch(from, TouchPhase::Began);
    for (int i = 1; i <= steps; ++i) {
        double t = double(i) / steps;
        app().sendTouch({ from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t }, TouchPhase::Moved);
    }
    app().sendTouch(to, TouchPhase::Ended);
}

// The cell that is the view or holds it, so callers can pass a label inside a row. Null when there
// is none.
static TableViewCell* rowOf(View* view)
{
    for (; view; view = view->superview()) {
        if (auto* cell = dynamic_cast<TableViewCell*>(view))
            return cell;
    }
    return nullptr;
}

// Drags the grip of one row to the height of another. The row must have a visible grip, which a
// cell has only in editing mode. True means that the drag was made, not that the table accepted
// the move.
bool TestDriver::moveRow(View* row, View* target)
{
    auto* from = rowOf(row);
    auto* to = rowOf(target);
    if (!from || !to || !from->reorderControl() || !isShown(*from->reorderControl()))
        return false;
    app().window().layoutIfNeeded();
    auto* grip = from->reorderControl();
    // Both points are worked out before the drag, because the row moves with the pointer once it
    // has begun.
    Point start = grip->convertPoint(grip->bounds().center(), nullptr);
    Point end = to->convertPoint(to->bounds().center(), nullptr);
    // Keeping x the same makes the drag purely vertical; the grip looks only at where it ends.
    drag(start, { start.x, end.y });
    return true;
}

bool TestDriver::type(std::string const& text) { return app().insertText(text); }
bool TestDriver::pressReturn() { return app().pressReturn(); }
bool TestDriver::deleteBackward() { return app().deleteBackward(); }
bool TestDriver::pressEscape() { return app().pressEscape(); }
bool TestDriver::pressTab(bool backward) { return app().pressTab(backward); }

bool TestDriver::undo()
{
    auto* input = app().textInput();
    // False without a focused text input, and otherwise whatever the input reports.
    return input && input->undo();
}

bool TestDriver::redo()
{
    auto* input = app().textInput();
    return input && input->redo();
}

// Goes through the general pasteboard, whose content stays replaced afterwards. Without a text
// input it returns before touching the pasteboard.
bool TestDriver::paste(std::string const& text)
{
    if (!app().textInput())
        return false;
    auto& clipboard = Pasteboard::generalPasteboard();
    clipboard.setString(text);
    return app().paste(clipboard.string());
}

bool TestDriver::answerAlert(std::string const& buttonTitle)
{
    if (app().visibleAlerts().empty())
        return false;
    // The last alert in the list is the one answered. An unknown title leaves it open.
    auto alert = app().visibleAlerts().back();
    int index = alert->indexOfButtonWithTitle(buttonTitle);
    if (index < 0)
        return false;
    alert->tapButtonAtIndex(index);
    return true;
}

bool TestDriver::answerAlertIndex(int index)
{
    if (app().visibleAlerts().empty())
        return false;
    auto alert = app().visibleAlerts().back();
    if (index < 0 || index >= alert->numberOfButtons())
        return false;
    alert->tapButtonAtIndex(index);
    return true;
}

bool TestDriver::answerActionSheet(std::string const& buttonTitle)
{
    if (app().visibleActionSheets().empty())
        return false;
    auto sheet = app().visibleActionSheets().back();
    int index = sheet->indexOfButtonWithTitle(buttonTitle);
    if (index < 0)
        return false;
    sheet->tapButtonAtIndex(index);
    return true;
}

bool TestDriver::answerActionSheetIndex(int index)
{
    if (app().visibleActionSheets().empty())
        return false;
    auto sheet = app().visibleActionSheets().back();
    // Unlike with alerts, -1 is let through and handed to the sheet; anything lower is refused.
    if (index < -1 || index >= sheet->numberOfButtons())
        return false;
    sheet->tapButtonAtIndex(index);
    return true;
}

// Taps outside the last popover. True means that a free point was found and tapped, not that the
// popover has closed; false means there was no popover or it covers all four points.
bool TestDriver::dismissPopover()
{
    if (app().visiblePopovers().empty())
        return false;
    auto popover = app().visiblePopovers().back();
    Rect bounds = app().window().bounds();
    // The first corner of the screen outside the popover.
    for (Point p : { Point { 2, bounds.maxY() - 2 }, Point { bounds.maxX() - 2, bounds.maxY() - 2 }, Point { 2, 22 }, Point { bounds.maxX() - 2, 22 } }) {
        if (!popover->containsWindowPoint(p)) {
            app().tap(p);
            return true;
        }
    }
    return false;
}

// Brings a view with the text into sight, and is true only if it really ends up there. A view
// already in the tree is scrolled to directly. Otherwise each enabled scroll view is paged
// through, since a view may come into being only when its part of the content is reached.
bool TestDriver::scrollTo(std::string const& text)
{
    Window& window = app().window();
    auto inSight = [&](View* view) {
        window.layoutIfNeeded();
        Rect whole = view->convertRect(view->bounds(), nullptr);
        Rect visible = LayoutCheck::visibleRect(*view, window);
        // A view larger than the window is in sight once part of it is.
        bool larger = whole.width() > window.bounds().width() || whole.height() > window.bounds().height();
        // One unit may be missing in each direction, so that rounding doesn't make a fully visible
        // view count as cut off.
        return !visible.isEmpty() && (larger || (visible.width() >= whole.width() - 1 && visible.height() >= whole.height() - 1));
    };
    auto bringIntoSight = [&](View* view) {
        // Goes from the innermost scroll view outwards. The layout after each scroll matters,
        // because moving an inner one changes where the view lies in the outer ones.
        for (View* outer = view->superview(); outer; outer = outer->superview()) {
            if (auto* scroll = dynamic_cast<ScrollView*>(outer); scroll && scroll->isScrollEnabled()) {
                scroll->scrollRectToVisible(view->convertRect(view->bounds(), scroll), false);
                window.layoutIfNeeded();
            }
        }
        return inSight(view);
    };
    if (View* view = findByText(text))
        return bringIntoSight(view);
    std::vector<View*> scrolls;
    collect(&window, [](View& v) {
        auto* scroll = dynamic_cast<ScrollView*>(&v);
        return scroll && scroll->isScrollEnabled() && isShown(v);
    }, scrolls, false);
    for (View* view : scrolls) {
        // The cast holds because the predicate above lets only scroll views into the list.
        auto* scroll = static_cast<ScrollView*>(view);
        Point start = scroll->contentOffset();
        Point last = scroll->maximumContentOffset();
        // A page at a time, keeping a little of the previous page in sight.
        double stepY = std::max(1.0, scroll->bounds().height() * 0.8);
        double stepX = std::max(1.0, scroll->bounds().width() * 0.8);
        for (double y = 0;; y = std::min(y + stepY, last.y)) {
            // The full width is searched at each height. The clamp to the last offset makes the
            // final page land exactly on the end, where the loop stops; content that doesn't
            // scroll gets a single look.
            for (double x = 0;; x = std::min(x + stepX, last.x)) {
                scroll->setContentOffset({ x, y }, false);
                window.layoutIfNeeded();
                if (View* found = findByText(text))
                    return bringIntoSight(found);
                if (x >= last.x)
                    break;
            }
            if (y >= last.y)
                break;
        }
        // Nothing found here, so the scroll view goes back to where it was before the next one is
        // tried.
        scroll->setContentOffset(start, false);
        window.layoutIfNeeded();
    }
    return false;
}

std::vector<LayoutCheck::Fault> TestDriver::layoutFaults() const
{
    app().window().layoutIfNeeded();
    return LayoutCheck::run(app().window());
}

bool TestDriver::rotate(InterfaceOrientation orientation)
{
    return app().rotateTo(orientation);
}

// A virtual loop has its clock moved on instead of waiting. On a real loop the condition never
// holds, so the time limit alone ends the run.
void TestDriver::wait(double seconds)
{
    auto& loop = Foundation::RunLoop::main();
    if (loop.isVirtual())
        loop.advance(seconds);
    else
        loop.runUntil([] { return false; }, seconds);
}

using Marks = std::map<View const*, std::string>;

// Writes one line for the view, indented by two spaces per level, then its subviews from back to
// front. A hidden view gets its own line, but its subviews are left out.
static void dumpInto(View const& view, int depth, Marks const& marks, std::string& out)
{
    out.append(size_t(depth) * 2, ' ');
    out += view.describe();
    if (auto it = marks.find(&view); it != marks.end())
        out += it->second;
    out += '\n';
    if (view.isHidden())
        return;
    for (auto const& child : view.subviews())
        dumpInto(*child, depth + 1, marks, out);
}

// Describes the tree under the root as it stands, with no layout and no marks for faults.
std::string TestDriver::dump(View const& root)
{
    std::string out;
    dumpInto(root, 0, {}, out);
    return out;
}

// Dumps the whole window with the layout faults marked on the views concerned. Finding the faults
// lays out the window first, so the marks and the tree describe the same state. Marks are
// appended, so a view with several faults shows them all.
std::string TestDriver::dump() const
{
    Marks marks;
    for (auto const& fault : layoutFaults()) {
        switch (fault.kind) {
        case LayoutCheck::Kind::Cut:
            marks[fault.view] += "  !cut";
            break;
        case LayoutCheck::Kind::Outside:
            marks[fault.view] += "  !outside";
            break;
        case LayoutCheck::Kind::Small:
            marks[fault.view] += "  !small";
            break;
        case LayoutCheck::Kind::Glyphs:
            marks[fault.view] += "  !glyphs";
            break;
        case LayoutCheck::Kind::Overlap:
            // An overlap concerns both views, so each line names the other one.
            marks[fault.view] += "  !overlaps " + LayoutCheck::name(*fault.other);
            marks[fault.other] += "  !overlaps " + LayoutCheck::name(*fault.view);
            break;
        case LayoutCheck::Kind::Covered:
            marks[fault.view] += "  !under " + LayoutCheck::name(*fault.other);
            break;
        }
    }
    std::string out;
    dumpInto(app().window(), 0, marks, out);
    return out;
}

// Draws the window's view tree into an image of the window's size, after layout, so that the
// picture matches what the finders see.
std::shared_ptr<Image> TestDriver::snapshot() const
{
    Window& window = app().window();
    window.layoutIfNeeded();
    return Painter::renderImage(window.bounds().size, 1, [&](Painter& painter) { window.drawHierarchy(painter); });
}

bool TestDriver::savePNG(std::string const& path) const
{
    auto image = snapshot();
    return image && image->writePNG(path);
}

}
