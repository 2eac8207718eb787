#pragma once

#include "Geometry.h"

#include <foundation/Value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class ActionSheet;
class AlertView;
class ApplicationDelegate;
class PopoverController;
class TextInput;
class View;
class ViewController;
class Window;

// Notification names and user-info keys the application object posts.
inline constexpr char const* KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr char const* KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr char const* KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr char const* KeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr char const* KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr char const* KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr char const* KeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr char const* ApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr char const* ApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr char const* ApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr char const* ApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr char const* ApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr char const* ApplicationDidChangeStatusBarFrameNotification = "UIApplicationDidChangeStatusBarFrameNotification";
inline constexpr char const* ApplicationDidChangeStatusBarOrientationNotification = "UIApplicationDidChangeStatusBarOrientationNotification";
inline constexpr char const* DeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

// A local notification as the application schedules it. At its fire date it leaves the scheduled
// ones and is presented: its text shows in the window as the system's alert.
struct LocalNotification {
    Foundation::Date fireDate;
    std::string alertBody;
    std::string alertAction;
    std::string soundName;
    int applicationIconBadgeNumber { 0 };
    int repeatInterval { 0 };
    Foundation::Dictionary userInfo;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// The application object: the window, the status bar and its orientation, the keyboard,
// the first responder, touch delivery, the icon badge, local notifications, opened URLs, and the
// alerts, sheets and popovers on screen (so tests and the window host can find and answer them).
class Application {
public:
    static Application& shared();
    // Drops the window, every screen and every recorded value; tests call it in their set-up.
    static void reset(InterfaceOrientation orientation = InterfaceOrientation::LandscapeLeft);

    // The window exists from the start, at the screen's size for the current orientation.
    Window& window() { return *m_window; }
    std::shared_ptr<Window> const& windowPointer() const { return m_window; }
    Window* keyWindow() { return m_window.get(); }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    std::shared_ptr<ViewController> rootViewController() const;

    // Orientation. rotateTo() is the device turning: the screens are asked (shouldAutorotate...) and,
    // when the top screen agrees, the will/did rotation hooks run around the resize of the window.
    InterfaceOrientation statusBarOrientation() const { return m_orientation; }
    void setStatusBarOrientation(InterfaceOrientation orientation, bool animated = false);
    bool rotateTo(InterfaceOrientation orientation, double duration = 0.3);
    Size screenSize() const;
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    Rect statusBarFrame() const;
    // The screen less the status bar.
    Rect applicationFrame() const;

    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool value) { m_idleTimerDisabled = value; }
    int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int value) { m_badge = value; }
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivity; }
    // The status bar's indicator; the window draws it.
    void setNetworkActivityIndicatorVisible(bool value);

    void scheduleLocalNotification(LocalNotification notification);
    void presentLocalNotificationNow(LocalNotification notification);
    void cancelAllLocalNotifications();
    // Removes the scheduled notifications that match.
    void cancelLocalNotifications(std::function<bool(LocalNotification const&)> const& match);
    std::vector<LocalNotification> const& scheduledLocalNotifications() const { return m_localNotifications; }
    std::vector<LocalNotification> const& presentedLocalNotifications() const { return m_presentedNotifications; }

    // Opening an outside URL is recorded and handed to the hook (the shell or a test); without a
    // hook the URL counts as opened.
    bool openURL(std::string const& url);
    std::vector<std::string> const& openedURLs() const { return m_openedURLs; }
    std::function<bool(std::string const&)> openURLHandler;

    // Lifecycle transitions: the delegate is told and the platform's notifications are posted. The
    // launch ends by becoming active once, as every return to the foreground does, so what waits
    // for an activation runs at a start too.
    void setDelegate(ApplicationDelegate* delegate) { m_delegate = delegate; }
    ApplicationDelegate* delegate() const { return m_delegate; }
    void finishLaunching();
    void enterBackground();
    void enterForeground();
    void terminate();

    // First responder and the keyboard. The keyboard shows when a text input becomes first
    // responder and hides when none is; its frame is in window coordinates. The tablet's own
    // keyboard is drawn over the lower part of the window; with a physical keyboard attached (a
    // desktop window, headless runs of the executable) nothing is drawn and the notifications carry
    // a frame of no height along the screen's bottom edge, so the screens' inset rules move nothing.
    View* firstResponder() const;
    bool makeFirstResponder(View* view);
    bool isKeyboardVisible() const { return m_keyboardVisible; }
    Rect keyboardFrame() const;
    bool hasPhysicalKeyboard() const { return m_physicalKeyboard; }
    void setPhysicalKeyboard(bool attached);
    // Typing into the first responder.
    bool insertText(std::string const& text);
    bool deleteBackward();
    // The return key: the text input being edited takes it; while an alert is shown, a field of its
    // own does, else the alert is answered by its only button (an alert of more buttons names none
    // for a key alone). True when something took it.
    bool pressReturn();
    // Tab: the focus moves to the next text input of what is on top (the alert, the popover, the
    // screen presented last, else the window), in reading order and round from the last to the
    // first; backward (Shift+Tab) to the one before. With none edited there, the first (or last)
    // takes it. True when the focus moved.
    bool pressTab(bool backward = false);
    // The first responder when it takes text; null otherwise.
    TextInput* textInput() const;
    // Pastes the text into the first responder, as one change the input takes whole or not at all.
    bool paste(std::string const& text);
    // The middle click of X desktops: the text input at the window point (a text field, a text
    // view) takes the focus as a tap gives it and the text at the point, as a paste. False when no
    // text input lies there or it does not take the focus.
    bool pasteAt(Point point, std::string const& text);
    // Escape answers the alert on top with its cancel button (a one-button alert with its only
    // button); else it closes what a touch beside it would: the sheet or popover on top; else it asks
    // the presented screen on top (ViewController::dismissalRequested). True when something took it.
    bool pressEscape();

    // Touches in window coordinates. A popover, sheet or alert on screen takes touches outside
    // itself away from the views below it, as the platform does. The tap count tells a double
    // click (2) from a single one.
    void sendTouch(Point point, TouchPhase phase, int tapCount = 1);
    // Down and up at one point.
    void tap(Point point);
    // The mouse wheel or a touchpad's scroll at a window point, the deltas as View::scrollWheel takes
    // them: offered to the view under the point, then to its superviews, until one takes it. A
    // vertical turn that no view takes goes to a view that scrolls sideways only, as its horizontal
    // scroll. What lies outside a popover or sheet on screen, or below an alert, takes none (and
    // nothing closes). True when a view took it.
    bool sendWheel(Point point, double dx, double dy);
    bool isIgnoringInteractionEvents() const { return m_ignoring > 0; }
    void beginIgnoringInteractionEvents() { ++m_ignoring; }
    void endIgnoringInteractionEvents()
    {
        if (m_ignoring > 0)
            --m_ignoring;
    }

    // What is on screen above the screens: at most one alert at a time.
    std::vector<std::shared_ptr<AlertView>> const& visibleAlerts() const { return m_alerts; }
    // The alerts shown while another was up, in the order they come on screen.
    std::vector<std::shared_ptr<AlertView>> const& waitingAlerts() const { return m_waitingAlerts; }
    // Whether an alert asked to be shown goes on screen now, waits its turn (kept here until it
    // comes) or is dropped as a repeat of one that is up.
    enum class AlertTurn { Now, Waits, Dropped };
    AlertTurn alertAsksToShow(std::shared_ptr<AlertView> const& alert);
    // The waiting alert whose turn has come, taken off the waiting ones; none while one is shown.
    std::shared_ptr<AlertView> nextAlert();
    std::vector<std::shared_ptr<ActionSheet>> const& visibleActionSheets() const { return m_sheets; }
    std::vector<std::shared_ptr<PopoverController>> const& visiblePopovers() const { return m_popovers; }
    void alertShown(std::shared_ptr<AlertView> alert);
    void alertDismissed(AlertView* alert);
    void sheetShown(std::shared_ptr<ActionSheet> sheet);
    void sheetDismissed(ActionSheet* sheet);
    void popoverShown(std::shared_ptr<PopoverController> popover);
    void popoverDismissed(PopoverController* popover);

    // Screens presented modally, lowest first (for the test driver and the host).
    std::vector<ViewController*> presentedControllers() const;

private:
    Application();
    void becomeActive();
    void layoutWindow();
    void fireLocalNotification(uint64_t serial);
    void showKeyboard();
    void hideKeyboard();
    void addKeyboardView();
    bool dismissOverlaysForTouchOutside(Point point);
    // Whether a touch at the point falls outside the popover or sheet on top (and outside what the
    // popover lets through).
    bool isOutsideOverlay(Point point);

    std::shared_ptr<Window> m_window;
    ApplicationDelegate* m_delegate { nullptr };
    InterfaceOrientation m_orientation { InterfaceOrientation::LandscapeLeft };
    bool m_statusBarHidden { false };
    bool m_idleTimerDisabled { false };
    int m_badge { 0 };
    bool m_networkActivity { false };
    std::vector<LocalNotification> m_localNotifications;
    // The run-loop firing of each scheduled notification, by position.
    std::vector<uint64_t> m_localNotificationSerials;
    std::vector<LocalNotification> m_presentedNotifications;
    std::vector<std::string> m_openedURLs;
    std::weak_ptr<View> m_firstResponder;
    bool m_keyboardVisible { false };
    bool m_physicalKeyboard { false };
    std::shared_ptr<View> m_keyboardView;
    int m_ignoring { 0 };
    std::shared_ptr<View> m_touchView;
    Point m_touchStart;
    int m_touchTapCount { 1 };
    bool m_touchScrolling { false };
    std::vector<std::shared_ptr<AlertView>> m_alerts;
    std::vector<std::shared_ptr<AlertView>> m_waitingAlerts;
    std::vector<std::shared_ptr<ActionSheet>> m_sheets;
    std::vector<std::shared_ptr<PopoverController>> m_popovers;
};

}
