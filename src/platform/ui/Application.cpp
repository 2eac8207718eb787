/*
 * Holds the running application's state and routes input to its views. Touches, wheel turns and
 * keys enter here and go to the top layer: alerts first, then sheets, then popovers, then
 * presented controllers, then the window. The first responder is held weakly, and a change of it
 * shows or hides the keyboard, which announces itself through the notification center. Alerts,
 * sheets and popovers stay alive through the lists kept here, so code that closes one holds its
 * own reference first. One application object exists at a time; delayed work looks it up again
 * when it runs, because a reset may have replaced it.
 */
#include "Application.h"

#include "ActionSheet.h"
#include "AlertView.h"
#include "ApplicationDelegate.h"
#include "Control.h"
#include "MenuController.h"
#include "Painter.h"
#include "PopoverController.h"
#include "ScrollView.h"
#include "Screen.h"
#include "SystemWords.h"
#include "TableView.h"
#include "TableViewCell.h"
#include "TextInput.h"
#include "ViewController.h"
#include "Window.h"

#include <foundation/DateSource.h>
#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// In seconds: told to listeners in the keyboard's user info, and also the wait before the did-show
// and did-hide notifications, so that both agree.
constexpr double KeyboardAnimationDuration = 0.25;
constexpr double StatusBarHeight = 20;
// How far a touch must travel from its start before a drag is handed to a surrounding scroll view.
constexpr double ScrollThreshold = 10;

// An input a tap could reach: shown, taking touches, able to edit.
bool isReachableInput(View* view)
{
    // The cast also yields null for a view that is no text input, so such a view is turned down
    // even if it could take the focus.
    return dynamic_cast<TextInput*>(view) && view->canBecomeFirstResponder();
}

// Searches the view and its subtree depth first. A hidden, transparent or disabled view rules out
// everything inside it, whatever the state of its children.
bool holdsReachableInput(View* view)
{
    if (view->isHidden() || view->alpha() <= 0.01 || !view->isUserInteractionEnabled())
        return false;
    if (isReachableInput(view))
        return true;
    for (auto const& child : view->subviews()) {
        if (holdsReachableInput(child.get()))
            return true;
    }
    return false;
}

// A table makes cells only for the rows in sight, so the field of the row after (or before) the one
// being edited may not exist yet: the rows on that side are brought into sight one by one until one
// holds a field, so that Tab goes through a form's table as through the rest of the form. Where no
// row on that side holds one, the table is left as it was.
void revealNeighbourField(View* current, bool backward)
{
    TableView* table = nullptr;
    TableViewCell* cell = nullptr;
    // Climbs from the field to the first cell that sits directly in a table. With nested tables
    // this finds the innermost one.
    for (View* view = current; view && view->superview(); view = view->superview()) {
        auto* outer = dynamic_cast<TableView*>(view->superview());
        auto* row = dynamic_cast<TableViewCell*>(view);
        if (outer && row) {
            table = outer;
            cell = row;
            break;
        }
    }
    // A table that may not scroll is left alone, since rows out of sight can't be brought in
    // without moving it.
    if (!table || !table->isScrollEnabled())
        return;
    auto at = table->indexPathForCell(cell);
    if (!at)
        return;
    // Gives the next or previous row, stepping over empty sections, and nothing at the table's
    // end. With sections of 2, 0 and 3 rows, forward from section 0 row 1 leads to section 2 row
    // 0, and backward from there leads to section 0 row 1 again.
    auto neighbour = [&](IndexPath ip) -> std::optional<IndexPath> {
        if (!backward) {
            if (ip.row + 1 < table->numberOfRowsInSection(ip.section))
                return IndexPath { ip.section, ip.row + 1 };
            for (int section = ip.section + 1; section < table->numberOfSections(); ++section) {
                if (table->numberOfRowsInSection(section) > 0)
                    return IndexPath { section, 0 };
            }
            return std::nullopt;
        }
        if (ip.row > 0)
            return IndexPath { ip.section, ip.row - 1 };
        for (int section = ip.section - 1; section >= 0; --section) {
            if (int rows = table->numberOfRowsInSection(section); rows > 0)
                return IndexPath { section, rows - 1 };
        }
        return std::nullopt;
    };
    // Kept so that a search without result can put the table back where it stood.
    Point start = table->contentOffset();
    for (auto ip = neighbour(*at); ip; ip = neighbour(*ip)) {
        // A missing cell means the row is out of sight. The scroll is not animated and layout is
        // forced at once, so that the lookup below can find the cell in this same pass.
        if (!table->cellForRowAtIndexPath(*ip)) {
            table->scrollToRowAtIndexPath(*ip, TableView::ScrollPosition::None, false);
            table->layoutIfNeeded();
        }
        if (auto* made = table->cellForRowAtIndexPath(*ip); made && holdsReachableInput(made))
            return;
    }
    if (table->contentOffset() != start) {
        table->setContentOffset(start, false);
        table->layoutIfNeeded();
    }
}

// The on-screen keyboard as a person sees it: a grey panel with rows of keys.
class KeyboardView final : public View {
public:
    using View::View;
    std::string className() const override { return "Keyboard"; }
    void draw(Painter& painter, Rect const&) override
    {
        Rect b = bounds();
        painter.fillVerticalGradient(b, Color::rgb255(160, 166, 176), Color::rgb255(110, 116, 128));
        static char const* rows[] = { "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM" };
        // Four rows of keys and five gaps of 10 share the height: at 264 a key is 53.5 high, the
        // rows start at 10, 73.5, 137 and 200.5, and the last ends at 254.
        double keyH = (b.height() - 50) / 4;
        // Eleven key widths for at most ten keys leave a margin. At a width of 1100 a key takes
        // 100, so the rows of ten, nine and seven start at 50, 100 and 200.
        double keyW = b.width() / 11;
        for (int r = 0; r < 3; ++r) {
            std::string row = rows[r];
            double startX = (b.width() - row.size() * keyW) / 2;
            for (size_t i = 0; i < row.size(); ++i) {
                Rect key { startX + i * keyW + 4, 10 + r * (keyH + 10), keyW - 8, keyH };
                painter.fillRoundedRect(key, 5, Color::white(0.97));
                painter.drawText(std::string(1, row[i]), Font::systemFont(22), Color::black(), key, TextAlignment::Center);
            }
        }
        Rect space { b.width() * 0.25, 10 + 3 * (keyH + 10), b.width() * 0.5, keyH };
        painter.fillRoundedRect(space, 5, Color::white(0.97));
    }
    // The keyboard takes the touches that land on it and does nothing with them.
    void touchesBegan(Touch const&) override { }
    void touchesMoved(Touch const&) override { }
    void touchesEnded(Touch const&) override { }
    void touchesCancelled(Touch const&) override { }
};

// Owned here by hand: created on the first call of shared() and deleted by reset().
Application* s_shared = nullptr;

}

// Creates the object on first use, so the reference is good until the next reset(). Don't store it
// across one.
Application& Application::shared()
{
    if (!s_shared)
        s_shared = new Application;
    return *s_shared;
}

// Replaces the application object with a fresh one in the given orientation. Whatever the old one
// kept on screen is let go first, while the object is still whole.
void Application::reset(InterfaceOrientation orientation)
{
    if (s_shared) {
        auto* old = s_shared;
        auto& menu = MenuController::sharedMenuController();
        menu.setMenuVisible(false);
        menu.setMenuItems({});
        old->m_alerts.clear();
        old->m_waitingAlerts.clear();
        old->m_sheets.clear();
        old->m_popovers.clear();
        old->m_touchView.reset();
        // Tearing down is not the user leaving a field: no editing hooks run.
        old->m_firstResponder.reset();
        old->m_window->setRootViewController(nullptr);
        // Cleared before the delete, so that code run by the teardown which asks for shared()
        // doesn't get the object being destroyed.
        s_shared = nullptr;
        delete old;
    }
    // Set directly and not through setStatusBarOrientation, so no rotation notification is posted.
    // The window was built for the default orientation and has to be sized again.
    shared().m_orientation = orientation;
    shared().layoutWindow();
}

Application::Application()
{
    m_window = std::make_shared<Window>(Rect { {}, Screen::sizeFor(m_orientation) });
}

void Application::layoutWindow()
{
    m_window->setFrame({ {}, screenSize() });
}

void Application::setRootViewController(std::shared_ptr<ViewController> controller)
{
    m_window->setRootViewController(std::move(controller));
}

std::shared_ptr<ViewController> Application::rootViewController() const
{
    return m_window->rootViewController();
}

Size Application::screenSize() const { return Screen::sizeFor(m_orientation); }

Rect Application::statusBarFrame() const
{
    if (m_statusBarHidden)
        return {};
    return { 0, 0, screenSize().width, StatusBarHeight };
}

// The screen less the status bar: with the bar shown the area starts at 20 and is 20 shorter, with
// it hidden it is the whole screen.
Rect Application::applicationFrame() const
{
    Size s = screenSize();
    double top = m_statusBarHidden ? 0 : StatusBarHeight;
    return { 0, top, s.width, s.height - top };
}

void Application::setNetworkActivityIndicatorVisible(bool value)
{
    if (m_networkActivity == value)
        return;
    m_networkActivity = value;
    m_window->setNeedsDisplay();
}

// Listeners hear of a real change only; setting the same value again posts nothing. The second
// argument, unnamed here, has no effect.
void Application::setStatusBarHidden(bool hidden, bool)
{
    if (m_statusBarHidden == hidden)
        return;
    m_statusBarHidden = hidden;
    View::noteChange();
    Foundation::NotificationCenter::defaultCenter().post(ApplicationDidChangeStatusBarFrameNotification, this);
}

// Applies the new orientation from the outside in: the window gets its size first, because the
// presented screens, the keyboard and the popovers are then placed against it. The notifications
// come last, so listeners see the finished layout.
void Application::setStatusBarOrientation(InterfaceOrientation orientation, bool)
{
    if (m_orientation == orientation)
        return;
    bool keyboard = m_keyboardVisible;
    m_orientation = orientation;
    layoutWindow();
    for (auto const& controller : presentedControllers())
        controller->layoutPresentation();
    if (keyboard && m_keyboardView)
        m_keyboardView->setFrame(keyboardFrame());
    // A copy is walked, so a popover that leaves the list while it is repositioned doesn't upset
    // the loop.
    auto popovers = m_popovers;
    for (auto const& popover : popovers)
        popover->reposition();
    Foundation::NotificationCenter::defaultCenter().post(ApplicationDidChangeStatusBarOrientationNotification, this);
    Foundation::NotificationCenter::defaultCenter().post(ApplicationDidChangeStatusBarFrameNotification, this);
}

// Handles a turn of the device. The device notification goes out even if the interface then stays
// as it is; the result tells whether the interface turned.
bool Application::rotateTo(InterfaceOrientation orientation, double duration)
{
    Foundation::NotificationCenter::defaultCenter().post(DeviceOrientationDidChangeNotification, this);
    if (orientation == m_orientation)
        return false;
    auto root = rootViewController();
    // The screen on top decides: the last one presented, else the root.
    ViewController* decider = root.get();
    for (auto* presented : presentedControllers())
        decider = presented;
    if (decider && !decider->shouldAutorotateToInterfaceOrientation(orientation))
        return false;
    // Remembered before the change, since the last hook is told the orientation that was left
    // while the first two are told the new one.
    InterfaceOrientation from = m_orientation;
    if (root)
        root->forwardWillRotate(orientation, duration);
    // Stands between the two hooks so that the first runs with the old layout and the second with
    // the new one.
    setStatusBarOrientation(orientation);
    if (root)
        root->forwardWillAnimateRotation(orientation, duration);
    if (root)
        root->forwardDidRotate(from);
    return true;
}

// Queues a notification and a delayed call that carries its serial. The serial, unlike an index,
// stays valid when other entries are removed in the meantime.
void Application::scheduleLocalNotification(LocalNotification notification)
{
    // Serials run across application objects, so a firing left over from one never finds another's.
    static uint64_t s_serial = 0;
    uint64_t serial = ++s_serial;
    // A date already past gives a delay of 0 and not a negative one: 5 seconds ahead waits 5, 5
    // seconds ago waits 0.
    double delay = std::max(0.0, notification.fireDate.seconds - Foundation::DateSource::now().seconds);
    // The two lists run in parallel: the serial at an index belongs to the notification at the
    // same index, so each insertion and removal must touch both.
    m_localNotifications.push_back(std::move(notification));
    m_localNotificationSerials.push_back(serial);
    Foundation::RunLoop::main().performAfterDelay(delay, [serial] { Application::shared().fireLocalNotification(serial); });
}

// Runs when the delay is over. A serial no longer in the list was cancelled, or was given out
// under an earlier application object, and is ignored.
void Application::fireLocalNotification(uint64_t serial)
{
    auto found = std::find(m_localNotificationSerials.begin(), m_localNotificationSerials.end(), serial);
    if (found == m_localNotificationSerials.end())
        return;
    auto index = size_t(found - m_localNotificationSerials.begin());
    // Taken out of both lists before it is presented, so it no longer counts as scheduled by the
    // time the alert comes up.
    auto notification = std::move(m_localNotifications[index]);
    m_localNotifications.erase(m_localNotifications.begin() + std::ptrdiff_t(index));
    m_localNotificationSerials.erase(found);
    presentLocalNotificationNow(std::move(notification));
}

void Application::presentLocalNotificationNow(LocalNotification notification)
{
    // The desktop has no notification centre of the device's kind: the window shows the text as
    // the system's alert, with one button to close it.
    if (!notification.alertBody.empty()) {
        // The local pointer may go at the end of this block, as the application keeps an alert
        // that is up or waiting. With no delegate, a second notification of the same text is
        // dropped while the first is still up.
        auto alert = std::make_shared<AlertView>("Zelvo", notification.alertBody, nullptr, SystemWords::text("OK"));
        alert->show();
    }
    // Recorded even when the body is empty and no alert was shown.
    m_presentedNotifications.push_back(std::move(notification));
}

// The delayed calls stay in the run loop; when they run they find no serial and do nothing.
void Application::cancelAllLocalNotifications()
{
    m_localNotifications.clear();
    m_localNotificationSerials.clear();
}

void Application::cancelLocalNotifications(std::function<bool(LocalNotification const&)> const& match)
{
    // Goes from the end so that an erase doesn't shift the entries still to be checked. Three
    // entries are visited as 2, 1, 0, and an empty list not at all.
    for (size_t index = m_localNotifications.size(); index-- > 0;) {
        if (match(m_localNotifications[index])) {
            m_localNotifications.erase(m_localNotifications.begin() + std::ptrdiff_t(index));
            m_localNotificationSerials.erase(m_localNotificationSerials.begin() + std::ptrdiff_t(index));
        }
    }
}

// Each address is recorded before the handler sees it. Without a handler the call reports success.
bool Application::openURL(std::string const& url)
{
    m_openedURLs.push_back(url);
    if (openURLHandler)
        return openURLHandler(url);
    return true;
}

// The delegate finishes its setup before it is told that the application is active.
void Application::finishLaunching()
{
    if (m_delegate)
        m_delegate->didFinishLaunchingWithOptions();
    becomeActive();
}

void Application::becomeActive()
{
    if (m_delegate)
        m_delegate->applicationDidBecomeActive();
    Foundation::NotificationCenter::defaultCenter().post(ApplicationDidBecomeActiveNotification, this);
}

// The order is fixed: listeners hear that activity ends, the delegate goes to the background, then
// listeners hear that it is done.
void Application::enterBackground()
{
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.post(ApplicationWillResignActiveNotification, this);
    if (m_delegate)
        m_delegate->applicationDidEnterBackground();
    center.post(ApplicationDidEnterBackgroundNotification, this);
}

void Application::enterForeground()
{
    Foundation::NotificationCenter::defaultCenter().post(ApplicationWillEnterForegroundNotification, this);
    becomeActive();
}

void Application::terminate()
{
    if (m_delegate)
        m_delegate->applicationWillTerminate();
    Foundation::NotificationCenter::defaultCenter().post(ApplicationWillTerminateNotification, this);
}

View* Application::firstResponder() const
{
    return m_firstResponder.lock().get();
}

// Moves the focus, or gives it up when the view is null. False means that the current responder
// would not let go, or that its hook sent the focus elsewhere.
bool Application::makeFirstResponder(View* view)
{
    auto current = m_firstResponder.lock();
    if (current.get() == view)
        return true;
    if (current && !current->canResignFirstResponder())
        return false;
    // Needs a view owned by a shared pointer. The strong references to the old and new responder
    // keep both alive while their hooks run.
    std::shared_ptr<View> next = view ? view->shared_from_this() : nullptr;
    // Set before the hooks, so a hook that asks for the first responder already gets the new one.
    m_firstResponder = next;
    if (current) {
        current->responderDidResign();
        current->setNeedsDisplay();
    }
    // The old responder's hook may have moved the focus itself.
    if (m_firstResponder.lock() != next)
        return m_firstResponder.lock().get() == view;
    if (next)
        next->responderDidBecome();
    // Looked up again, because the new responder's hook may have moved the focus too. Going from
    // one field to another leaves the keyboard up, since showing a visible one does nothing.
    if (m_firstResponder.lock() && dynamic_cast<TextInput*>(m_firstResponder.lock().get()))
        showKeyboard();
    else
        hideKeyboard();
    return true;
}

// The keyboard's place at the bottom of the screen: 264 high in portrait, 352 in landscape. With a
// physical keyboard the height is 0, so the frame is an empty strip at the bottom edge and covers
// nothing.
Rect Application::keyboardFrame() const
{
    Size s = screenSize();
    double h = m_physicalKeyboard ? 0 : isPortrait(m_orientation) ? 264 : 352;
    return { 0, s.height - h, s.width, h };
}

void Application::setPhysicalKeyboard(bool attached)
{
    if (m_physicalKeyboard == attached)
        return;
    m_physicalKeyboard = attached;
    // The flag stands for a keyboard in use, whether or not a panel is drawn, so it may be true
    // while there is no keyboard view.
    if (!m_keyboardVisible)
        return;
    // A field being edited keeps its text and focus; only what the keyboard covers changes.
    if (attached && m_keyboardView) {
        m_keyboardView->removeFromSuperview();
        m_keyboardView.reset();
    } else if (!attached) {
        addKeyboardView();
    }
}

void Application::addKeyboardView()
{
    m_keyboardView = std::make_shared<KeyboardView>(keyboardFrame());
    // A flexible top margin keeps the panel at the bottom edge, and a flexible width keeps it as
    // wide as the window, when the window changes size.
    m_keyboardView->setAutoresizingMask(View::FlexibleWidth | View::FlexibleTopMargin);
    m_window->addOverlay(m_keyboardView, Window::Level::Keyboard);
}

// The frames go in as text, so a listener that reads them from the dictionary has to parse them.
static Foundation::Dictionary keyboardInfo(Rect begin, Rect end)
{
    Foundation::Dictionary info;
    info.set(KeyboardFrameBeginUserInfoKey, toString(begin));
    info.set(KeyboardFrameEndUserInfoKey, toString(end));
    info.set(KeyboardAnimationDurationUserInfoKey, KeyboardAnimationDuration);
    return info;
}

void Application::showKeyboard()
{
    if (m_keyboardVisible)
        return;
    m_keyboardVisible = true;
    Rect end = keyboardFrame();
    // The start is one keyboard height further down, just below the screen: on a screen 1000 high
    // in portrait, the frame goes from y 1000 to y 736.
    Rect begin = end.offsetBy(0, end.height());
    if (!m_physicalKeyboard)
        addKeyboardView();
    auto info = keyboardInfo(begin, end);
    Foundation::NotificationCenter::defaultCenter().post(KeyboardWillShowNotification, this, end, info);
    // Captures the values but not this object, which a reset could delete before the delay is
    // over.
    Foundation::RunLoop::main().performAfterDelay(KeyboardAnimationDuration, [info, end] {
        Foundation::NotificationCenter::defaultCenter().post(KeyboardDidShowNotification, &Application::shared(), end, info);
    });
}

// The mirror of showKeyboard(): the panel is gone at once, and the did-hide notification follows
// after the animation's time.
void Application::hideKeyboard()
{
    if (!m_keyboardVisible)
        return;
    m_keyboardVisible = false;
    Rect begin = keyboardFrame();
    Rect end = begin.offsetBy(0, begin.height());
    if (m_keyboardView)
        m_keyboardView->removeFromSuperview();
    m_keyboardView.reset();
    auto info = keyboardInfo(begin, end);
    // Passes the frame the keyboard had on screen, as the show notifications do, and not the one
    // below the edge.
    Foundation::NotificationCenter::defaultCenter().post(KeyboardWillHideNotification, this, begin, info);
    Foundation::RunLoop::main().performAfterDelay(KeyboardAnimationDuration, [info, begin] {
        Foundation::NotificationCenter::defaultCenter().post(KeyboardDidHideNotification, &Application::shared(), begin, info);
    });
}

bool Application::insertText(std::string const& text)
{
    auto* input = textInput();
    if (!input)
        return false;
    // Holds the field while it takes the text, since what the change sets off may remove the field
    // from its form. The other editing calls do the same.
    auto keep = m_firstResponder.lock();
    input->insertText(text);
    return true;
}

bool Application::deleteBackward()
{
    auto* input = textInput();
    if (!input)
        return false;
    auto keep = m_firstResponder.lock();
    input->deleteBackward();
    return true;
}

// Return goes to the field being edited. With an alert up, it goes to a field inside the alert,
// else it presses the alert's own button, if it has one for the key.
bool Application::pressReturn()
{
    auto responder = m_firstResponder.lock();
    auto* input = dynamic_cast<TextInput*>(responder.get());
    if (!m_alerts.empty()) {
        // The alert is modal: a field under it hears nothing of the key.
        auto alert = m_alerts.back();
        if (input && responder->isDescendantOf(alert.get())) {
            input->returnKey();
            return true;
        }
        int index = alert->returnButtonIndex();
        if (index < 0 || m_ignoring > 0)
            return false;
        alert->tapButtonAtIndex(index);
        return true;
    }
    if (!input)
        return false;
    input->returnKey();
    return true;
}

// Moves the focus to the next or previous field of the top layer, going round at the ends. Returns
// false when nothing took the focus, and a sheet on screen takes part in no such move.
bool Application::pressTab(bool backward)
{
    if (m_ignoring > 0 || !m_sheets.empty())
        return false;
    // The layer the keys are for: what lies below it takes no focus, as it takes no touch.
    std::shared_ptr<View> layer;
    if (!m_alerts.empty())
        layer = m_alerts.back();
    else if (!m_popovers.empty())
        layer = m_popovers.back()->popoverView();
    else if (auto presented = presentedControllers(); !presented.empty())
        layer = presented.back()->isViewLoaded() ? presented.back()->view() : nullptr;
    else
        layer = m_window;
    if (!layer)
        return false;
    auto current = m_firstResponder.lock();
    // Comes before the fields are collected, because bringing a row into sight can create the very
    // cell that holds the next one.
    if (current && current->isDescendantOf(layer.get()))
        revealNeighbourField(current.get(), backward);
    // The inputs a tap could reach: shown, taking touches, able to edit.
    struct Candidate {
        View* view;
        Rect place;
    };
    std::vector<Candidate> inputs;
    // Takes itself as an argument, as a lambda can't name itself to recurse. It skips a whole
    // subtree that can't be reached, and any input with an empty frame.
    auto collect = [&](auto& self, View* view) -> void {
        if (view->isHidden() || view->alpha() <= 0.01 || !view->isUserInteractionEnabled())
            return;
        if (isReachableInput(view)) {
            // Measured in the window's coordinates, so that fields from different parents can be
            // compared.
            Rect place = view->convertRect(view->bounds(), nullptr);
            if (!place.isEmpty())
                inputs.push_back({ view, place });
        }
        for (auto const& child : view->subviews())
            self(self, child.get());
    };
    // Brings the frames up to date first, since the order below rests on them.
    layer->layoutIfNeeded();
    collect(collect, layer.get());
    if (inputs.empty())
        return false;
    // Reading order: by line (the top edge to the point), then from the left; the tree's order
    // among inputs that stand at one place.
    std::stable_sort(inputs.begin(), inputs.end(), [](Candidate const& a, Candidate const& b) {
        // Rounded down so that small differences don't split a line: tops at 100.2 and 100.7 count
        // as equal, and the left edge decides.
        double ay = std::floor(a.place.y()), by = std::floor(b.place.y());
        return ay != by ? ay < by : a.place.x() < b.place.x();
    });
    auto at = std::find_if(inputs.begin(), inputs.end(), [&](Candidate const& c) { return c.view == current.get(); });
    size_t count = inputs.size();
    // With no current field in the list, the start is chosen so that the first step lands on the
    // first field going forward, or the last going backward. Of three fields, forward starts at 2
    // and steps to 0, backward starts at 0 and steps to 2.
    size_t start = at == inputs.end() ? (backward ? 0 : count - 1) : size_t(at - inputs.begin());
    // An input whose delegate refuses the focus is passed over.
    for (size_t step = 1; step <= count; ++step) {
        // The count is added before subtracting because the index is unsigned. With three fields,
        // backward from 0, step 1 gives (0 + 3 - 1) % 3 = 2.
        size_t index = backward ? (start + count - step % count) % count : (start + step) % count;
        View* next = inputs[index].view;
        // The search has come full circle: no other field took the focus.
        if (next == current.get())
            return false;
        auto keep = next->shared_from_this();
        if (next->becomeFirstResponder()) {
            // As a desktop's field reached by Tab: its text is selected, so typing replaces it, and
            // a field below the visible part of its form is scrolled into sight.
            if (auto* input = dynamic_cast<TextInput*>(next))
                input->selectAll();
            // Goes through all the scroll views around the field, from the inside out. Each is
            // laid out before the next, so that the following conversion works with the field's
            // new place.
            for (View* outer = next->superview(); outer; outer = outer->superview()) {
                if (auto* scroll = dynamic_cast<ScrollView*>(outer); scroll && scroll->isScrollEnabled()) {
                    scroll->scrollRectToVisible(next->convertRect(next->bounds(), scroll), false);
                    scroll->layoutIfNeeded();
                }
            }
            return true;
        }
    }
    return false;
}

// The input that typed text, deletion and paste go to, or null when the focus is elsewhere or lies
// under an alert.
TextInput* Application::textInput() const
{
    auto responder = m_firstResponder.lock();
    // An alert is modal: a field under it takes no key, as it takes no touch.
    if (responder && !m_alerts.empty() && !responder->isDescendantOf(m_alerts.back().get()))
        return nullptr;
    return dynamic_cast<TextInput*>(responder.get());
}

bool Application::paste(std::string const& text)
{
    auto* input = textInput();
    if (!input)
        return false;
    auto keep = m_firstResponder.lock();
    input->paste(text);
    return true;
}

// Pastes at a place in the window, giving the field there the focus first if it isn't being edited
// yet.
bool Application::pasteAt(Point point, std::string const& text)
{
    // What lies outside a popover or sheet on screen takes nothing, as it takes no touch.
    if (m_ignoring > 0 || isOutsideOverlay(point))
        return false;
    View* hit = m_window->hitTest(point);
    // The field itself, or the view it is drawn in (a search bar's background, a cell).
    TextInput* input = nullptr;
    // Climbs from the view that was hit to the nearest text input. A view on the way that takes
    // the focus itself ends the search, so the text doesn't go to a field it merely sits in.
    for (View* v = hit; v && !input; v = v->superview()) {
        input = dynamic_cast<TextInput*>(v);
        if (!input && v->canBecomeFirstResponder())
            break;
    }
    auto* view = dynamic_cast<View*>(input);
    if (!view)
        return false;
    auto keep = view->shared_from_this();
    if (!input->isEditingText() && !view->becomeFirstResponder())
        return false;
    // Asked again after the focus has moved, as becoming first responder doesn't by itself prove
    // that editing has begun.
    if (!input->isEditingText())
        return false;
    input->placeCaretAt(point);
    input->paste(text);
    return true;
}

// Closes the top layer and no more. An alert without a button for Escape still stops the key, so
// nothing below it closes.
bool Application::pressEscape()
{
    if (m_ignoring > 0)
        return false;
    if (!m_alerts.empty()) {
        auto alert = m_alerts.back();
        int index = alert->escapeButtonIndex();
        if (index < 0)
            return false;
        alert->tapButtonAtIndex(index);
        return true;
    }
    // Held while it closes: closing takes it out of the list that keeps it.
    if (!m_sheets.empty()) {
        auto sheet = m_sheets.back();
        sheet->dismissForTouchOutside();
        return true;
    }
    if (!m_popovers.empty()) {
        auto popover = m_popovers.back();
        popover->dismissForTouchOutside();
        return true;
    }
    auto presented = presentedControllers();
    if (presented.empty())
        return false;
    // Held through the request, since the controller may be dismissed and released while it
    // answers.
    auto top = presented.back()->shared_from_this();
    return top->dismissalRequested(ViewController::DismissRequest::EscapeKey);
}

// Tells whether a point misses the topmost sheet or popover. Only the last one shown is asked, and
// a sheet comes before a popover.
bool Application::isOutsideOverlay(Point point)
{
    // Alerts cover the window themselves.
    if (!m_alerts.empty())
        return false;
    if (!m_sheets.empty())
        return !m_sheets.back()->containsWindowPoint(point);
    if (!m_popovers.empty()) {
        auto const& popover = m_popovers.back();
        if (popover->containsWindowPoint(point))
            return false;
        // A popover can let touches through to chosen views outside it. A point on one of these
        // doesn't count as outside, and a point that hits no view does.
        View* hit = m_window->hitTest(point);
        return !(hit && popover->isPassthrough(hit));
    }
    return false;
}

bool Application::dismissOverlaysForTouchOutside(Point point)
{
    // Sheets and popovers close when touched outside.
    if (!isOutsideOverlay(point))
        return false;
    // Held while it closes: closing takes it out of the list that keeps it.
    if (!m_sheets.empty()) {
        auto sheet = m_sheets.back();
        sheet->dismissForTouchOutside();
    } else {
        // There must be a popover here: a point counts as outside only with a sheet or a popover
        // up, and there is no sheet.
        auto popover = m_popovers.back();
        popover->dismissForTouchOutside();
    }
    return true;
}

// Follows one touch from start to end. The view found at the start gets all that follows, wherever
// the point goes, unless a scroll view takes the drag over.
void Application::sendTouch(Point point, TouchPhase phase, int tapCount)
{
    if (m_ignoring > 0)
        return;
    // Fixed at the start and at least 1, so the later phases carry the same count whatever is
    // passed with them.
    if (phase == TouchPhase::Began)
        m_touchTapCount = std::max(1, tapCount);
    Touch touch { point, m_touchTapCount };
    switch (phase) {
    case TouchPhase::Began: {
        m_touchView.reset();
        m_touchScrolling = false;
        m_touchStart = point;
        MenuController::sharedMenuController().touchBegan(point);
        // A touch that closes an overlay is used up. No touch view is set, so its moves and its
        // end reach nothing.
        if (dismissOverlaysForTouchOutside(point))
            return;
        View* hit = m_window->hitTest(point);
        if (!hit)
            return;
        m_touchView = hit->shared_from_this();
        m_touchView->touchesBegan(touch);
        break;
    }
    case TouchPhase::Moved: {
        if (!m_touchView)
            return;
        // The straight distance from the start, not from the last move. From (100, 100), a move to
        // (106, 108) is exactly 10 and not yet a drag; (107, 108) is about 10.6 and is.
        double distance = std::hypot(point.x - m_touchStart.x, point.y - m_touchStart.y);
        // Checked until a scroll view has taken over. A touch that began on a scroll view is
        // already where it belongs, and a view that keeps its drags, keeps them.
        if (!m_touchScrolling && distance > ScrollThreshold && !dynamic_cast<ScrollView*>(m_touchView.get()) && !m_touchView->keepsDrags()) {
            // A drag that starts on a control or any other view inside a scroll view scrolls
            // instead: the view hears that its touch was cancelled, so a tile does not take the
            // end of a drag for a tap, and the scroll view sees the drag end.
            for (View* v = m_touchView->superview(); v; v = v->superview()) {
                auto* scroll = dynamic_cast<ScrollView*>(v);
                if (scroll && scroll->isScrollEnabled()) {
                    m_touchView->touchesCancelled(touch);
                    m_touchView = scroll->shared_from_this();
                    m_touchScrolling = true;
                    // Begins at the original start, so the distance covered before the takeover
                    // isn't lost. The move itself follows below, now sent to the scroll view.
                    scroll->touchesBegan(Touch { m_touchStart, 1 });
                    break;
                }
            }
        }
        m_touchView->touchesMoved(touch);
        break;
    }
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: {
        // Moved out of the member first: the view stays alive while it handles the end, and a
        // touch sent from within that handler starts from a clean state.
        auto view = std::move(m_touchView);
        m_touchView.reset();
        if (!view)
            return;
        if (phase == TouchPhase::Ended)
            view->touchesEnded(touch);
        else
            view->touchesCancelled(touch);
        break;
    }
    }
}

// Both phases come at the same point, so no drag can arise between them.
void Application::tap(Point point)
{
    sendTouch(point, TouchPhase::Began);
    sendTouch(point, TouchPhase::Ended);
}

bool Application::sendWheel(Point point, double dx, double dy)
{
    if (m_ignoring > 0 || (dx == 0 && dy == 0) || isOutsideOverlay(point))
        return false;
    View* hit = m_window->hitTest(point);
    if (!hit)
        return false;
    // Holds the view that was hit, as scrolling may take it out of its parent.
    auto keep = hit->shared_from_this();
    // Offers the turn to the hit view and then to each one around it, until one takes it. With dx
    // 0 and dy 30, the views are first offered (0, 30); if none takes it, they are offered (30,
    // 0).
    auto offer = [&](double x, double y) {
        for (View* view = hit; view; view = view->superview()) {
            if (view->scrollWheel(view->convertPointFrom(point, nullptr), x, y))
                return true;
        }
        return false;
    };
    // A mouse with one wheel still reaches a row of tiles that scrolls sideways only, as the
    // desktop's own lists do; where a view around it scrolls up and down, that one takes the turn.
    bool taken = offer(dx, dy) || (dx == 0 && offer(dy, 0));
    // The edit menu points at what has just moved away, as a drag would leave it.
    if (taken)
        MenuController::sharedMenuController().touchBegan(point);
    return taken;
}

// Decides what happens to an alert that wants to appear. Dropped and Now leave the lists as they
// are, so for Now the caller has to report it with alertShown() once it is up; Waits puts it at
// the end of the queue.
Application::AlertTurn Application::alertAsksToShow(std::shared_ptr<AlertView> const& alert)
{
    auto repeated = [&](auto const& up) { return up->repeats(*alert); };
    if (std::any_of(m_alerts.begin(), m_alerts.end(), repeated) || std::any_of(m_waitingAlerts.begin(), m_waitingAlerts.end(), repeated))
        return AlertTurn::Dropped;
    // The queue is checked too: between one alert going and the next coming up, a new one must not
    // jump ahead of those already waiting.
    if (m_alerts.empty() && m_waitingAlerts.empty())
        return AlertTurn::Now;
    m_waitingAlerts.push_back(alert);
    return AlertTurn::Waits;
}

// Hands out the alert that has waited longest, or null while one is still up or none waits. It is
// then in neither list, so the returned pointer keeps it alive until alertShown().
std::shared_ptr<AlertView> Application::nextAlert()
{
    if (!m_alerts.empty() || m_waitingAlerts.empty())
        return nullptr;
    auto next = m_waitingAlerts.front();
    m_waitingAlerts.erase(m_waitingAlerts.begin());
    return next;
}

void Application::alertShown(std::shared_ptr<AlertView> alert) { m_alerts.push_back(std::move(alert)); }
// Looks in both lists, since an alert can be dismissed while it is still waiting its turn.
// Removing it may release the last reference to it.
void Application::alertDismissed(AlertView* alert)
{
    std::erase_if(m_alerts, [&](auto const& a) { return a.get() == alert; });
    std::erase_if(m_waitingAlerts, [&](auto const& a) { return a.get() == alert; });
}
void Application::sheetShown(std::shared_ptr<ActionSheet> sheet) { m_sheets.push_back(std::move(sheet)); }
void Application::sheetDismissed(ActionSheet* sheet)
{
    std::erase_if(m_sheets, [&](auto const& s) { return s.get() == sheet; });
}
void Application::popoverShown(std::shared_ptr<PopoverController> popover) { m_popovers.push_back(std::move(popover)); }
void Application::popoverDismissed(PopoverController* popover)
{
    std::erase_if(m_popovers, [&](auto const& p) { return p.get() == popover; });
}

// Collects the controllers presented anywhere under the root. For a root that presents A, which
// presents B, the result is A, B, and callers take the last as the top one. The pointers own
// nothing, so use them before the screens change.
std::vector<ViewController*> Application::presentedControllers() const
{
    std::vector<ViewController*> result;
    auto root = rootViewController();
    std::vector<ViewController*> stack;
    if (root)
        stack.push_back(root.get());
    // Walk every controller reachable through containers and presentations.
    while (!stack.empty()) {
        ViewController* c = stack.back();
        stack.pop_back();
        if (c->presentedViewController()) {
            result.push_back(c->presentedViewController());
            stack.push_back(c->presentedViewController());
        }
        // Visible children are searched as well, since a controller inside a container can present
        // one of its own.
        for (auto* child : c->visibleChildren())
            stack.push_back(child);
    }
    return result;
}

}
