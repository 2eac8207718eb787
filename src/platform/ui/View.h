#pragma once

#include "Color.h"
#include "Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UI {

class Painter;
class ViewController;
class Window;

// One touch as the view that it began in sees it.
struct Touch {
    Point locationInWindow;
    int tapCount { 1 };
    // Where the touch is, in the coordinates of the given view (the window when null).
    Point locationIn(class View const* view) const;
};

// A rectangle of the screen and the views inside it. The parent owns its subviews; each view knows
// its superview without owning it. All views live on the main thread.
class View : public std::enable_shared_from_this<View> {
public:
    enum AutoresizingMask : unsigned {
        AutoresizingNone = 0,
        FlexibleLeftMargin = 1 << 0,
        FlexibleWidth = 1 << 1,
        FlexibleRightMargin = 1 << 2,
        FlexibleTopMargin = 1 << 3,
        FlexibleHeight = 1 << 4,
        FlexibleBottomMargin = 1 << 5,
        FlexibleSize = FlexibleWidth | FlexibleHeight,
        FlexibleMargins = FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin,
    };

    enum class ContentMode {
        ScaleToFill,
        ScaleAspectFit,
        ScaleAspectFill,
        Redraw,
        Center,
        Top,
        Bottom,
        Left,
        Right,
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight,
    };

    explicit View(Rect frame = {});
    virtual ~View();
    View(View const&) = delete;
    View& operator=(View const&) = delete;

    // The class name shown by tree dumps and matched by the test driver ("Label", "Button"...).
    virtual std::string className() const { return "View"; }
    // The text a person sees on the view (a label's text, a button's title), for finding it.
    virtual std::string displayText() const { return {}; }
    // The name a control that shows no text (a picture button, a tile) is known by, as a screen
    // reader would say it; the test driver finds views by it as by their text.
    std::string const& accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(std::string label) { m_accessibilityLabel = std::move(label); }
    // Whether the text the view draws is cut short (an ellipsis, or lines or glyphs clipped) where
    // the view was not told that its text may be cut. Views that draw no text never are.
    virtual bool isTextCut() const { return false; }

    // Geometry. The frame is in the superview's coordinates; the bounds' origin scrolls the content.
    // A view turned by a quarter turn has the frame's size swapped in its bounds.
    Rect frame() const { return m_frame; }
    virtual void setFrame(Rect frame);
    Rect bounds() const { return { m_boundsOrigin, m_sideways ? Size { m_frame.size.height, m_frame.size.width } : m_frame.size }; }
    void setBounds(Rect bounds);
    Point center() const { return m_frame.center(); }
    void setCenter(Point center);
    // A turn of the view and its content about its centre, in radians (positive is clockwise on
    // the screen), followed by drawing, touches and coordinate conversion. For a multiple of a
    // quarter turn the frame is the turned box, so a label turned by -pi/2 lays its text out
    // along the frame's height and reads upwards. Other angles tilt the drawing only: the bounds
    // keep the frame's size.
    double rotation() const { return m_rotation; }
    void setRotation(double radians);

    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool value) { m_autoresizesSubviews = value; }

    // Appearance.
    Color const& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(Color color);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool value);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool value) { m_opaque = value; }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    // Rounded corners and a border, as a layer would draw them.
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double r);
    void setBorder(double width, Color color);
    double borderWidth() const { return m_borderWidth; }
    Color const& borderColor() const { return m_borderColor; }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool value) { m_userInteractionEnabled = value; }
    bool isMultipleTouchEnabled() const { return m_multipleTouch; }
    void setMultipleTouchEnabled(bool value) { m_multipleTouch = value; }
    bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool value) { m_exclusiveTouch = value; }

    // The tree.
    View* superview() const { return m_superview; }
    std::vector<std::shared_ptr<View>> const& subviews() const { return m_subviews; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, View* sibling);
    void bringSubviewToFront(View* view);
    void sendSubviewToBack(View* view);
    void exchangeSubviews(size_t a, size_t b);
    void removeFromSuperview();
    bool isDescendantOf(View const* view) const;
    // This view or the first descendant (depth first) with the tag.
    View* viewWithTag(int tag);
    virtual Window* window() const;
    // The controller whose view this is, when it is one.
    ViewController* viewController() const { return m_viewController; }

    // Layout.
    virtual void layoutSubviews() { }
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return m_needsLayout; }
    virtual Size sizeThatFits(Size size) const { return size.width || size.height ? frame().size : frame().size; }
    void sizeToFit();

    // Drawing: the renderer fills the background, then calls draw() in the view's bounds
    // coordinates, then draws the subviews. drawHook, when set, draws after draw().
    virtual void draw(Painter&, Rect const& /*dirty*/) { }
    std::function<void(View&, Painter&)> drawHook;
    void setNeedsDisplay();
    // The view and its subviews drawn into a new bitmap of its size (an offscreen image context).
    std::shared_ptr<class Image> snapshotImage(double scale = 1);
    // Draws this view and its subviews with the painter's current transform as the view's
    // superview's coordinates (the view's frame origin is applied here).
    void drawHierarchy(Painter& painter);
    // Whether the view fills its frame with an opaque colour of its own (shown, not see-through, not
    // turned or rounded), hiding whatever lies below it there.
    bool isOpaqueFill() const;

    // Events. Touches go to the view that hit-testing finds; the default passes them up the chain
    // (superview, or the controller of a controller's view).
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;
    // Whether the view can take touches now (interaction on, shown, visible, and enabled for controls).
    virtual bool acceptsTouches() const;
    virtual void touchesBegan(Touch const& touch);
    virtual void touchesMoved(Touch const& touch);
    virtual void touchesEnded(Touch const& touch);
    virtual void touchesCancelled(Touch const& touch);
    // A view that follows a drag itself (a row's reorder grip) keeps it from a scroll view around it.
    virtual bool keepsDrags() const { return false; }
    // The mouse wheel or a touchpad's scroll over the view: the location in the view's own
    // coordinates, the deltas in points, a positive dy moving the content up (as a drag upward
    // would) and a positive dx moving it left. True when the view took it; the default takes
    // nothing, so the application offers it to the superview.
    virtual bool scrollWheel(Point /*location*/, double /*dx*/, double /*dy*/) { return false; }
    // How far one notch of a mouse wheel scrolls, in points: three lines of text.
    static constexpr double WheelStep = 48;

    // First responder (text input).
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() { return true; }
    // Sent by the application object after the first responder changed.
    virtual void responderDidBecome() { }
    virtual void responderDidResign() { }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // Resigns whichever descendant is the first responder.
    bool endEditing(bool force);

    // Coordinate conversion between views of one window (null = the window).
    Point convertPoint(Point point, View const* to) const;
    Point convertPointFrom(Point point, View const* from) const;
    Rect convertRect(Rect rect, View const* to) const;
    Rect convertRectFrom(Rect rect, View const* from) const;
    // One step of the conversions: a point of the superview's coordinates in this view's bounds
    // coordinates, and back.
    Point pointFromSuperview(Point point) const;
    Point pointToSuperview(Point point) const;

    // Hooks.
    virtual void willMoveToSuperview(View*) { }
    virtual void didMoveToSuperview() { }
    virtual void didMoveToWindow() { }
    virtual void didAddSubview(View*) { }
    virtual void willRemoveSubview(View*) { }

    // Animations: the changes apply at once; the completion runs on the main run loop once the
    // duration has passed (tests move the virtual clock).
    static void animate(double duration, std::function<void()> const& animations, std::function<void(bool finished)> completion = {});
    static void animate(double duration, double delay, std::function<void()> const& animations, std::function<void(bool finished)> completion = {});

    // Bumped by every change that alters what is drawn; the window host redraws when it moves.
    static uint64_t changeCount();
    static void noteChange();
    // What changed since the last call, for the window host to draw again: everything, or only
    // where the views listed draw (drawnRect), where each changed how it looks (its drawing, its
    // colour, alpha or visibility, its layout asked for) and nothing moved, turned, scrolled or was
    // added, removed or reordered since. Anything else, or more than a few views, is everything.
    struct Redisplay {
        bool everything { true };
        std::vector<std::weak_ptr<View>> views;
    };
    static Redisplay takeRedisplay();
    // How far a view's drawing may reach beyond its frame (a shadow, a line along its edge), as the
    // drawing of a hierarchy assumes when it leaves out a view beyond what is drawn.
    static constexpr double RedisplayMargin = 4;
    // Where the view and its subviews draw, in the window's coordinates: each one's frame and the
    // margin, a clipping view's subviews inside it, and all of it inside every superview that clips;
    // shown or not.
    Rect drawnRect() const;

    // One line for tree dumps: class, frame, and the view's own details.
    virtual std::string describe() const;

protected:
    virtual void describeDetails(std::string&) const { }
    // Called after the bounds size changed.
    virtual void boundsSizeDidChange(Size oldSize);

private:
    // drawnRect before the superviews' clipping.
    Rect drawnRectWithin() const;
    friend class ViewController;
    void resizeSubviews(Size oldSize);
    void autoresize(Size oldSuperSize, Size newSuperSize);
    void detach(View* child);
    void notifyMovedToWindow();
    // The view's look changed where it stands: it and its subviews are drawn again there.
    void redisplay();

    Rect m_frame;
    Point m_boundsOrigin;
    double m_rotation { 0 };
    // An odd number of quarter turns: the bounds are the frame's size swapped.
    bool m_sideways { false };
    unsigned m_autoresizingMask { AutoresizingNone };
    bool m_autoresizesSubviews { true };
    Color m_backgroundColor { Color::clear() };
    double m_alpha { 1 };
    bool m_hidden { false };
    bool m_clipsToBounds { false };
    bool m_opaque { true };
    ContentMode m_contentMode { ContentMode::ScaleToFill };
    double m_cornerRadius { 0 };
    double m_borderWidth { 0 };
    Color m_borderColor { Color::black() };
    int m_tag { 0 };
    std::string m_accessibilityLabel;
    bool m_userInteractionEnabled { true };
    bool m_multipleTouch { false };
    bool m_exclusiveTouch { false };
    bool m_needsLayout { true };
    View* m_superview { nullptr };
    ViewController* m_viewController { nullptr };
    std::vector<std::shared_ptr<View>> m_subviews;
};

template<typename T>
T* viewCast(View* view) { return dynamic_cast<T*>(view); }

}
