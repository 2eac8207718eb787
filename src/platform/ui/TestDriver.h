#pragma once

#include "Application.h"
#include "Image.h"
#include "LayoutCheck.h"
#include "View.h"

#include <functional>
#include <string>
#include <vector>

namespace UI {

// Drives the application's window the way a person would, for screen tests and scripted runs:
// finds views by what they show, taps them through hit-testing (so a hidden or disabled view gets
// nothing), types into the first responder, answers alerts and sheets, and dumps or draws the tree.
class TestDriver {
public:
    // The driver always works on the current application object, which tests may reset.
    TestDriver() = default;

    // Finding. Overlays are searched first (the view on top wins); only views that are shown count.
    // A text matches what a view shows or the accessibility name it is known by.
    View* findByText(std::string const& text) const;
    std::vector<View*> findAllByText(std::string const& text) const;
    View* findByTag(int tag) const;
    View* findByClass(std::string const& className) const;
    std::vector<View*> findAllByClass(std::string const& className) const;
    View* find(std::function<bool(View&)> const& predicate) const;
    template<typename T>
    T* findOf(std::function<bool(T&)> const& predicate = {}) const
    {
        return dynamic_cast<T*>(find([&](View& v) {
            auto* t = dynamic_cast<T*>(&v);
            return t && (!predicate || predicate(*t));
        }));
    }
    // Shown: in the window, not hidden and not transparent, nor any of its superviews.
    static bool isShown(View const& view);

    // Acting. tap() touches the middle of the view's visible part and reports whether the touch
    // landed on the view (or inside it).
    bool tap(View* view);
    // Of the views showing the text, the front-most one that a touch in its middle reaches (a
    // caption lying on a picture button leads to the button named like it); controls come before
    // plain texts.
    bool tapText(std::string const& text);
    bool tapTag(int tag);
    void tapPoint(Point point);
    // A drag from one window point to another in steps.
    void drag(Point from, Point to, int steps = 5);
    // The mouse wheel turned over the middle of the view's visible part, the deltas in points as
    // View::scrollWheel takes them; false when the view is not shown or nothing there took it.
    bool wheel(View* view, double dx, double dy);
    // Drags the reorder grip of the table row that holds `row` onto the row that holds `target`;
    // false when either is not in a row or the row shows no grip.
    bool moveRow(View* row, View* target);
    bool type(std::string const& text);
    bool pressReturn();
    bool deleteBackward();
    // Puts the text on the clipboard and pastes it into the first responder, as Ctrl+V does.
    bool paste(std::string const& text);
    // Ctrl+Z and Ctrl+Shift+Z in the first responder; false when it takes no text or has no step
    // to take back or make again.
    bool undo();
    bool redo();
    bool pressEscape();
    // Tab (Shift+Tab when backward): the focus to the next (previous) text input of what is on top.
    bool pressTab(bool backward = false);

    // The alert or sheet on top, answered by button title or index; false when there is none or no
    // such button.
    bool answerAlert(std::string const& buttonTitle);
    bool answerAlertIndex(int index);
    bool answerActionSheet(std::string const& buttonTitle);
    bool answerActionSheetIndex(int index);
    // A touch outside the popover on top.
    bool dismissPopover();

    // Scrolls the scroll views around the view showing the text until it is wholly in sight; when
    // no view shows it yet (rows made as they come into sight), pages through the scroll views on
    // screen, front-most first, until one does. False when nothing brings it into sight.
    bool scrollTo(std::string const& text);

    // The flaws of the screen shown (LayoutCheck), laid out first.
    std::vector<LayoutCheck::Fault> layoutFaults() const;

    bool rotate(InterfaceOrientation orientation);
    // Moves the virtual clock (timers, delayed performs and animations run).
    void wait(double seconds);

    // The tree as text, one view a line, indented by depth; the flaws the layout check finds are
    // marked at the end of their views' lines ("!cut", "!outside", "!overlaps ...").
    std::string dump() const;
    static std::string dump(View const& root);
    std::shared_ptr<Image> snapshot() const;
    bool savePNG(std::string const& path) const;

private:
    // Where a touch in the middle of the view's visible part lands, and whether that reaches it.
    bool reaches(View* view, Point& point) const;
    void collect(View* view, std::function<bool(View&)> const& predicate, std::vector<View*>& out, bool firstOnly) const;
    static Application& app() { return Application::shared(); }
};

}
