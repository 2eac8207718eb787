#pragma once

#include "Geometry.h"
#include "NavigationItem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UI {

class NavigationController;
class View;

// A screen: it makes its view on first use (loadView, then viewDidLoad) and hears when it appears,
// disappears and rotates. Containers (the navigation controller) forward those events to the
// screens they show. A screen presents another modally (full screen, page sheet or form sheet)
// and keeps it until it is dismissed.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext };
    enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

    ViewController();
    virtual ~ViewController();
    ViewController(ViewController const&) = delete;
    ViewController& operator=(ViewController const&) = delete;

    virtual std::string className() const { return "ViewController"; }

    // The view, loaded on first use.
    std::shared_ptr<View> const& view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);

    // Makes a plain view the size of the application frame, flexible in both directions.
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool /*animated*/) { }
    virtual void viewDidAppear(bool /*animated*/) { }
    virtual void viewWillDisappear(bool /*animated*/) { }
    virtual void viewDidDisappear(bool /*animated*/) { }
    virtual void didReceiveMemoryWarning() { }

    // Orientation. The platform's default agrees to portrait only; screens that rotate say so.
    InterfaceOrientation interfaceOrientation() const;
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation);
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation, double /*duration*/) { }
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double /*duration*/) { }
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation) { }

    std::string const& title() const { return m_title; }
    void setTitle(std::string title);
    NavigationItem& navigationItem() { return m_navigationItem; }

    // Containment.
    ViewController* parentViewController() const { return m_parent; }
    NavigationController* navigationController() const;
    // Screens this container shows now; they get the appearance and rotation events.
    virtual std::vector<ViewController*> visibleChildren() const { return {}; }

    // Modal presentation.
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }
    void presentModalViewController(std::shared_ptr<ViewController> controller, bool animated);
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion = {});
    // Called on the presenting screen it dismisses what it presents; called on a presented screen
    // (or a screen inside one) it asks its presenter.
    void dismissModalViewControllerAnimated(bool animated);
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ViewController* modalViewController() const { return m_presented.get(); }
    ViewController* presentedViewController() const { return m_presented.get(); }
    ViewController* presentingViewController() const { return m_presenting; }
    // The presented screen on top hears Escape, and a form sheet a touch beside it, as a request to
    // close. A screen that closes on them (a viewer) answers true; by default nothing closes, so a
    // form in a sheet never loses what was typed to a stray key or click.
    enum class DismissRequest { EscapeKey, TouchBeside };
    virtual bool dismissalRequested(DismissRequest) { return false; }

    Size contentSizeForViewInPopover() const { return m_popoverSize; }
    void setContentSizeForViewInPopover(Size size) { m_popoverSize = size; }

    bool isVisible() const { return m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing; }

    // Appearance and rotation events, sent once per transition to this screen and the children it shows.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    void forwardWillRotate(InterfaceOrientation to, double duration);
    void forwardWillAnimateRotation(InterfaceOrientation to, double duration);
    void forwardDidRotate(InterfaceOrientation from);

    // Used by containers.
    void setParentViewController(ViewController* parent) { m_parent = parent; }
    // The view that holds this screen's view on screen when presented modally.
    std::shared_ptr<View> const& presentationContainer() const { return m_presentationContainer; }
    // Lays a modal container out again for the window's current size (after a rotation).
    void layoutPresentation();

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    std::shared_ptr<View> m_view;
    bool m_loading { false };
    std::string m_title;
    NavigationItem m_navigationItem;
    ViewController* m_parent { nullptr };
    ViewController* m_presenting { nullptr };
    std::shared_ptr<ViewController> m_presented;
    std::shared_ptr<View> m_presentationContainer;
    ModalPresentationStyle m_presentationStyle { ModalPresentationStyle::FullScreen };
    ModalTransitionStyle m_transitionStyle { ModalTransitionStyle::CoverVertical };
    Size m_popoverSize { 320, 1100 };
    Appearance m_appearance { Appearance::Disappeared };
    bool m_appearing { false };
    bool m_transitionAnimated { false };
};

}
