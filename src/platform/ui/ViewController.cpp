/*
 * Runs a screen's life: its view is made on first use, appearance and rotation events pass down to
 * the children it shows, and one screen can present another modally in a container laid over the
 * window. Appearance is a small state machine moved by a begin call and a later end call, and the
 * end call reads the stored state to decide which event to send. Presenting and dismissing drive
 * that machine for the presented screen and, when it is covered, for the presenter's outermost
 * container. The presenter owns what it presents, while the links back to parent and presenter are
 * plain pointers that must be cleared by hand.
 */
#include "ViewController.h"

#include "Application.h"
#include "NavigationController.h"
#include "View.h"
#include "Window.h"

#include <foundation/RunLoop.h>

#include <utility>

namespace UI {

static constexpr double TransitionDuration = 0.3;

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    // The view may have been given to another controller since, so its back pointer is cleared
    // only while it still points here.
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
    // Others may keep the presented screen alive longer than this one, and its plain pointer back
    // would then dangle.
    if (m_presented)
        m_presented->m_presenting = nullptr;
}

std::shared_ptr<View> const& ViewController::view()
{
    // While loadView runs, a nested call returns whatever is set so far, possibly null, instead of
    // loading again.
    if (!m_view && !m_loading) {
        m_loading = true;
        loadView();
        // An override of loadView may set no view; a plain one then stands in, so viewDidLoad
        // finds a view.
        if (!m_view)
            setView(std::make_shared<View>(Application::shared().applicationFrame()));
        // Cleared before viewDidLoad, which can call view() and get the finished view.
        m_loading = false;
        viewDidLoad();
    }
    return m_view;
}

// Keeps the view's back pointer in step with m_view. Setting null unloads the view, so the next
// view() loads again and sends viewDidLoad again.
void ViewController::setView(std::shared_ptr<View> view)
{
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
    m_view = std::move(view);
    if (m_view)
        m_view->m_viewController = this;
}

void ViewController::loadView()
{
    auto v = std::make_shared<View>(Application::shared().applicationFrame());
    v->setAutoresizingMask(View::FlexibleSize);
    v->setBackgroundColor(Color::white());
    setView(v);
}

InterfaceOrientation ViewController::interfaceOrientation() const
{
    return Application::shared().statusBarOrientation();
}

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::Portrait;
}

void ViewController::setTitle(std::string title)
{
    m_title = title;
    m_navigationItem.setTitle(std::move(title));
}

NavigationController* ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller does not find itself; the
    // nearest one wins.
    for (ViewController* p = m_parent; p; p = p->m_parent) {
        if (auto* nav = dynamic_cast<NavigationController*>(p))
            return nav;
    }
    return nullptr;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        // Repeating the current direction does nothing, but a reversal goes through: a screen
        // still Appearing can turn to Disappearing without viewDidAppear in between.
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        view();
        m_appearance = Appearance::Appearing;
        m_transitionAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)
            return;
        m_appearance = Appearance::Disappearing;
        m_transitionAnimated = animated;
        viewWillDisappear(animated);
    }
    for (auto* child : visibleChildren())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    // The callbacks below may drop the last outside reference to this screen; this one keeps it
    // alive for the loop over its children.
    auto self = weak_from_this().lock();
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_transitionAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_transitionAnimated);
    } else {
        // No transition is open, so a second end sends nothing, to this screen or its children.
        return;
    }
    for (auto* child : visibleChildren())
        child->endAppearanceTransition();
}

void ViewController::forwardWillRotate(InterfaceOrientation to, double duration)
{
    willRotateToInterfaceOrientation(to, duration);
    for (auto* child : visibleChildren())
        child->forwardWillRotate(to, duration);
    if (m_presented)
        m_presented->forwardWillRotate(to, duration);
}

void ViewController::forwardWillAnimateRotation(InterfaceOrientation to, double duration)
{
    // The container and view take their new frames first, so the override works with the final
    // geometry. For a screen not presented modally this does nothing.
    layoutPresentation();
    willAnimateRotationToInterfaceOrientation(to, duration);
    for (auto* child : visibleChildren())
        child->forwardWillAnimateRotation(to, duration);
    if (m_presented)
        m_presented->forwardWillAnimateRotation(to, duration);
}

void ViewController::forwardDidRotate(InterfaceOrientation from)
{
    didRotateFromInterfaceOrientation(from);
    for (auto* child : visibleChildren())
        child->forwardDidRotate(from);
    if (m_presented)
        m_presented->forwardDidRotate(from);
}

namespace {

// What lies around a presented screen: dimmed around a sheet, where a touch that begins and ends
// beside the sheet asks the screen to close.
class PresentationContainer final : public View {
public:
    // The reference is weak because the controller owns this container; a strong one would form a
    // cycle.
    explicit PresentationContainer(std::weak_ptr<ViewController> presented)
        : m_presented(std::move(presented))
    {
    }
    std::string className() const override { return "PresentationContainer"; }

    // Touches on the sheet that it does not take pass up to here too: only one begun beside it counts.
    void touchesBegan(Touch const& touch) override { m_touched = hitTest(touch.locationIn(this)) == this; }
    void touchesCancelled(Touch const&) override { m_touched = false; }
    void touchesEnded(Touch const& touch) override
    {
        // The exchange clears the flag whatever the outcome, so each touch must begin beside the
        // sheet anew.
        bool beside = std::exchange(m_touched, false) && hitTest(touch.locationIn(this)) == this;
        auto presented = m_presented.lock();
        if (beside && presented && presented->modalPresentationStyle() == ViewController::ModalPresentationStyle::FormSheet)
            presented->dismissalRequested(ViewController::DismissRequest::TouchBeside);
    }

private:
    std::weak_ptr<ViewController> m_presented;
    bool m_touched { false };
};

}

// Whether the presenter is hidden entirely and so gets disappearance events. A page sheet fills
// the application frame in portrait only.
static bool coversPresenter(ViewController::ModalPresentationStyle style)
{
    using S = ViewController::ModalPresentationStyle;
    if (style == S::FormSheet)
        return false;
    if (style == S::PageSheet)
        return isPortrait(Application::shared().statusBarOrientation());
    return true;
}

void ViewController::layoutPresentation()
{
    // Both are needed, so presenting calls this only after the view is loaded and the container
    // stored.
    if (!m_presentationContainer || !m_view)
        return;
    auto& app = Application::shared();
    Rect windowBounds = app.window().bounds();
    Rect appFrame = app.applicationFrame();
    switch (m_presentationStyle) {
    case ModalPresentationStyle::FormSheet: {
        m_presentationContainer->setFrame(windowBounds);
        Size sheet { 540, 620 };
        // Centred, but never above the application frame's top. In a 1024 x 768 window x is (1024
        // - 540) / 2 = 242 and y is (768 - 620) / 2 = 74.
        m_view->setFrame({ (windowBounds.width() - sheet.width) / 2, std::max(appFrame.y(), (windowBounds.height() - sheet.height) / 2), sheet.width, sheet.height });
        break;
    }
    case ModalPresentationStyle::PageSheet:
        m_presentationContainer->setFrame(windowBounds);
        // In landscape the sheet stays 768 wide: in a frame 1024 wide it starts at x = 128.
        if (isPortrait(app.statusBarOrientation()))
            m_view->setFrame(appFrame);
        else
            m_view->setFrame({ (appFrame.width() - 768) / 2, appFrame.y(), 768, appFrame.height() });
        break;
    case ModalPresentationStyle::FullScreen:
    case ModalPresentationStyle::CurrentContext:
        m_presentationContainer->setFrame(windowBounds);
        m_view->setFrame(appFrame);
        break;
    }
}

void ViewController::presentModalViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    presentViewController(std::move(controller), animated);
}

// The screen that a full-screen presentation covers: the outermost container of the presenter.
static std::shared_ptr<ViewController> coveredController(ViewController* presenter)
{
    ViewController* covered = presenter;
    while (covered->parentViewController())
        covered = covered->parentViewController();
    // Null when no shared pointer owns that container; the callers then send it no events.
    return covered->weak_from_this().lock();
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion)
{
    // A refused call returns without running the completion. A screen presents one other at a
    // time, and a screen already presented cannot be presented again.
    if (!controller || m_presented || controller->m_presenting || controller.get() == this)
        return;
    m_presented = controller;
    controller->m_presenting = this;

    auto container = std::make_shared<PresentationContainer>(controller);
    container->setAutoresizingMask(View::FlexibleSize);
    bool covers = coversPresenter(controller->m_presentationStyle);
    if (!covers)
        container->setBackgroundColor(Color::white(0, 0.4));
    auto& presentedView = controller->view();
    // A form sheet keeps its size and floats in the middle as the container resizes; the other
    // styles stretch with it.
    if (controller->m_presentationStyle == ModalPresentationStyle::FormSheet)
        presentedView->setAutoresizingMask(View::FlexibleMargins);
    else
        presentedView->setAutoresizingMask(View::FlexibleSize);
    container->addSubview(presentedView);
    controller->m_presentationContainer = container;
    controller->layoutPresentation();

    std::shared_ptr<ViewController> covered = covers ? coveredController(this) : nullptr;
    controller->beginAppearanceTransition(true, animated);
    if (covered)
        covered->beginAppearanceTransition(false, animated);
    Application::shared().window().addOverlay(container, Window::Level::Modal);

    // Holds both screens until the delay has passed, even if they are let go meanwhile.
    auto finish = [controller, covered, completion] {
        controller->endAppearanceTransition();
        if (covered)
            covered->endAppearanceTransition();
        if (completion)
            completion();
    };
    // The container is added to the window above without waiting; the delay only holds back the
    // closing events and the completion.
    if (animated)
        Foundation::RunLoop::main().performAfterDelay(TransitionDuration, finish);
    else
        finish();
}

void ViewController::dismissModalViewControllerAnimated(bool animated)
{
    dismissViewControllerAnimated(animated);
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    // With nothing presented here, the request climbs to the parent first, then to the presenter.
    // A screen inside a presented navigation controller thus reaches that controller, whose
    // presenter dismisses it. If neither exists, the completion does not run.
    if (!m_presented) {
        if (m_parent)
            m_parent->dismissViewControllerAnimated(animated, std::move(completion));
        else if (m_presenting)
            m_presenting->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    auto controller = m_presented;
    // Keeps the presenter alive through the callbacks below, which may release it.
    auto self = weak_from_this().lock();
    // A chain closes from the top: if A presents B and B presents C, dismissing from A first
    // removes C at once, then B.
    if (controller->m_presented)
        controller->dismissViewControllerAnimated(false);
    bool covers = coversPresenter(controller->m_presentationStyle);
    std::shared_ptr<ViewController> covered = covers ? coveredController(this) : nullptr;
    controller->beginAppearanceTransition(false, animated);
    if (covered)
        covered->beginAppearanceTransition(true, animated);
    if (auto container = controller->m_presentationContainer) {
        container->removeFromSuperview();
        // Taken out of the container too, so the view, which the controller keeps, is free for a
        // new container next time.
        if (controller->m_view)
            controller->m_view->removeFromSuperview();
    }
    controller->m_presentationContainer.reset();
    controller->m_presenting = nullptr;
    // The links are cut before the delay, so this screen can present again at once, even from the
    // completion.
    m_presented.reset();

    auto finish = [controller, covered, completion] {
        controller->endAppearanceTransition();
        if (covered)
            covered->endAppearanceTransition();
        if (completion)
            completion();
    };
    if (animated)
        Foundation::RunLoop::main().performAfterDelay(TransitionDuration, finish);
    else
        finish();
}

}
