#pragma once

#include "NavigationBar.h"
#include "ViewController.h"

namespace UI {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) { }
    virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) { }
};

// A stack of screens under a navigation bar. Pushing and popping send the appearance events to the
// screens coming and going; with animation the "did" events follow on the run loop.
class NavigationController : public ViewController {
public:
    NavigationController() = default;
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;
    std::string className() const override { return "NavigationController"; }

    std::vector<std::shared_ptr<ViewController>> const& viewControllers() const { return m_stack; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    ViewController* topViewController() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }
    // The top screen, or what it presents modally.
    ViewController* visibleViewController() const;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(ViewController* controller, bool animated);

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    NavigationControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(NavigationControllerDelegate* delegate) { m_delegate = delegate; }

    void loadView() override;
    std::vector<ViewController*> visibleChildren() const override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

    // The area below the bar where the top screen's view goes.
    Rect contentFrame() const;
    void layoutContent();

protected:
    // A screen has just left the stack (popped, or replaced by setViewControllers), while this
    // controller is still there to say so.
    virtual void viewControllerWasRemoved(ViewController&) { }

private:
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool animated, std::vector<std::shared_ptr<ViewController>> removed);
    void updateBar();
    void hook(ViewController* controller);

    std::vector<std::shared_ptr<ViewController>> m_stack;
    std::shared_ptr<NavigationBar> m_bar;
    bool m_barHidden { false };
    NavigationControllerDelegate* m_delegate { nullptr };
};

}
