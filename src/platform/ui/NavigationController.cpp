/*
 * Keeps a stack of screens and shows the view of the last one under a navigation bar. Pushing,
 * popping and replacing change m_stack first and then call transition(), which swaps the views,
 * refreshes the bar and sends the appearance and delegate calls. The closing calls wait on the run
 * loop when the change is animated and on screen. Changes to the navigation item of a stacked
 * screen come back through a callback to updateBar(), which works out the back title and hands the
 * top item to the bar.
 */
#include "NavigationController.h"

#include "Application.h"

#include <foundation/RunLoop.h>

namespace UI {

// The views are swapped at once; this is only how long the closing events of an animated change
// are held back.
static constexpr double PushDuration = 0.35;

namespace {

// Keeps the bar at the top and the top screen's view below it.
class NavigationView final : public View {
public:
    NavigationView(Rect frame, NavigationController& owner)
        : View(frame)
        , m_owner(owner)
    {
    }
    std::string className() const override { return "NavigationView"; }
    void layoutSubviews() override { m_owner.layoutContent(); }

private:
    // A plain reference, so the view must not be laid out once its controller is gone.
    NavigationController& m_owner;
};

}

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
{
    // A null root leaves the stack empty. No transition is needed, because loadView picks up
    // whatever is on top.
    if (root) {
        root->setParentViewController(this);
        m_stack.push_back(std::move(root));
    }
}

NavigationController::~NavigationController()
{
    for (auto& c : m_stack) {
        // The callback captures this controller by plain pointer, and a screen may live on
        // elsewhere, so it has to be cleared here.
        c->navigationItem().changed = nullptr;
        if (c->parentViewController() == this)
            c->setParentViewController(nullptr);
    }
}

NavigationBar& NavigationController::navigationBar()
{
    // Asking for the view first makes sure that loadView has created m_bar before it is
    // dereferenced.
    view();
    return *m_bar;
}

void NavigationController::loadView()
{
    auto v = std::make_shared<NavigationView>(Application::shared().applicationFrame(), *this);
    v->setAutoresizingMask(View::FlexibleSize);
    v->setBackgroundColor(Color::white());
    v->setClipsToBounds(true);
    m_bar = std::make_shared<NavigationBar>(Rect { 0, 0, v->bounds().width(), NavigationBar::Height });
    m_bar->setAutoresizingMask(View::FlexibleWidth);
    m_bar->onBack = [this] { popViewControllerAnimated(true); };
    m_bar->setHidden(m_barHidden);
    v->addSubview(m_bar);
    // This has to come before contentFrame(), which returns an empty rectangle until a view is
    // set.
    setView(v);
    if (auto* top = topViewController()) {
        auto& topView = top->view();
        topView->setFrame(contentFrame());
        topView->setAutoresizingMask(View::FlexibleSize);
        // Index 0 puts the screen beneath the bar in the order of subviews.
        v->insertSubview(topView, 0);
    }
    updateBar();
}

Rect NavigationController::contentFrame() const
{
    // Stops a mere question about size from loading the view. With a view of 320 by 460 the result
    // starts at 44 and is 416 high, or the full 460 when the bar is hidden.
    if (!isViewLoaded())
        return {};
    Rect b = const_cast<NavigationController*>(this)->view()->bounds();
    double top = m_barHidden ? 0 : NavigationBar::Height;
    return { 0, top, b.width(), b.height() - top };
}

void NavigationController::layoutContent()
{
    if (!m_bar)
        return;
    Rect b = view()->bounds();
    m_bar->setFrame({ 0, 0, b.width(), NavigationBar::Height });
    // A top screen whose view is not loaded yet is skipped, so layout does not force it to load.
    if (auto* top = topViewController(); top && top->isViewLoaded())
        top->view()->setFrame(contentFrame());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    // Before the view is loaded only the flag is kept, and loadView applies it. The change is
    // immediate whatever the second argument says.
    m_barHidden = hidden;
    if (m_bar) {
        m_bar->setHidden(hidden);
        layoutContent();
    }
}

ViewController* NavigationController::visibleViewController() const
{
    ViewController* top = topViewController();
    if (top && top->presentedViewController())
        return top->presentedViewController();
    return top;
}

std::vector<ViewController*> NavigationController::visibleChildren() const
{
    if (auto* top = topViewController())
        return { top };
    return {};
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    if (auto* top = topViewController())
        return top->shouldAutorotateToInterfaceOrientation(orientation);
    return ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

void NavigationController::hook(ViewController* controller)
{
    controller->navigationItem().changed = [this] { updateBar(); };
}

void NavigationController::updateBar()
{
    if (!m_bar)
        return;
    // All screens are hooked, not just the top one, because the screen below supplies the back
    // title. New screens get their callback here too.
    for (auto& c : m_stack)
        hook(c.get());
    if (m_stack.empty()) {
        m_bar->showItem(nullptr, std::nullopt);
        return;
    }
    std::optional<std::string> back;
    // The back item of the screen below comes first, then its title, then the system word. With a
    // single screen the title stays unset and the bar shows no way back.
    if (m_stack.size() > 1) {
        ViewController* below = m_stack[m_stack.size() - 2].get();
        auto const& item = below->navigationItem().backBarButtonItem();
        if (item)
            back = item->displayTitle();
        else if (!below->navigationItem().title().empty())
            back = below->navigationItem().title();
        else
            back = NavigationBar::backWord();
    }
    m_bar->showItem(&m_stack.back()->navigationItem(), back);
}

// The caller must have changed m_stack already, since updateBar() and the closing step read it.
// When from and to are the same screen, no appearance events are sent, but the bar is still
// refreshed.
void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool animated, std::vector<std::shared_ptr<ViewController>> removed)
{
    // Decided once and captured below, so that each begin event gets its matching end even if
    // visibility changes during the delay.
    bool onScreen = isViewLoaded() && isVisible();
    if (to && m_delegate && onScreen)
        m_delegate->willShowViewController(*this, *to, animated);
    if (onScreen) {
        // As on the platform, a screen has its size by the time it hears that it will appear.
        if (to && from != to)
            to->view()->setFrame(contentFrame());
        if (from && from != to)
            from->beginAppearanceTransition(false, animated);
        if (to && from != to)
            to->beginAppearanceTransition(true, animated);
    }
    if (isViewLoaded()) {
        if (from && from != to && from->isViewLoaded())
            from->view()->removeFromSuperview();
        if (to) {
            auto& v = to->view();
            v->setFrame(contentFrame());
            v->setAutoresizingMask(View::FlexibleSize);
            if (v->superview() != view().get())
                view()->insertSubview(v, 0);
        }
        updateBar();
    }
    // Runs after updateBar(), which hooks only the screens still in the stack. The parent link is
    // not cleared until the closing step, so the removed screen can still reach this controller in
    // viewControllerWasRemoved.
    for (auto& r : removed) {
        r->navigationItem().changed = nullptr;
        viewControllerWasRemoved(*r);
    }
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // Holds the screens strongly, so a popped one survives until its end event, but this
    // controller only weakly. If the controller is gone by then, the screens still get their
    // events and the delegate call is dropped.
    auto finish = [weakSelf, from, to, animated, onScreen, removed] {
        auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock());
        if (onScreen) {
            if (from && from != to)
                from->endAppearanceTransition();
            if (to && from != to)
                to->endAppearanceTransition();
        }
        for (auto& r : removed) {
            if (!self || r->parentViewController() == self.get()) {
                // A removed screen may have been pushed again during the delay; it then keeps its
                // parent.
                bool stillThere = self && std::find(self->m_stack.begin(), self->m_stack.end(), r) != self->m_stack.end();
                if (!stillThere)
                    r->setParentViewController(nullptr);
            }
        }
        if (self && to && self->m_delegate && onScreen)
            self->m_delegate->didShowViewController(*self, *to, animated);
    };
    // Without animation, or off screen, the closing step runs before the push or pop returns.
    if (animated && onScreen)
        Foundation::RunLoop::main().performAfterDelay(PushDuration, finish);
    else
        finish();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    // A screen can be in the stack only once; pushing it again, even from the top, does nothing.
    if (!controller || std::find(m_stack.begin(), m_stack.end(), controller) != m_stack.end())
        return;
    std::shared_ptr<ViewController> from = m_stack.empty() ? nullptr : m_stack.back();
    controller->setParentViewController(this);
    m_stack.push_back(controller);
    transition(from, controller, animated, {});
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    // The last remaining screen is never popped.
    if (m_stack.size() < 2)
        return nullptr;
    auto from = m_stack.back();
    m_stack.pop_back();
    transition(from, m_stack.back(), animated, { from });
    return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(ViewController* controller, bool animated)
{
    auto it = std::find_if(m_stack.begin(), m_stack.end(), [&](auto const& c) { return c.get() == controller; });
    // An unknown controller and one already on top both give an empty result and no transition.
    if (it == m_stack.end() || it + 1 == m_stack.end())
        return {};
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, m_stack.end());
    auto from = m_stack.back();
    m_stack.erase(it + 1, m_stack.end());
    // Popping A, B, C, D to B removes C and D, but only D and B get appearance events, as C was
    // not showing.
    transition(from, m_stack.back(), animated, removed);
    return removed;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    if (m_stack.empty())
        return {};
    return popToViewController(m_stack.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated)
{
    auto from = m_stack.empty() ? nullptr : m_stack.back();
    std::vector<std::shared_ptr<ViewController>> removed;
    // Going from A, B, C to A, C removes B while C stays on top, so the transition only refreshes
    // the bar, whose way back now names A.
    for (auto& c : m_stack) {
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end())
            removed.push_back(c);
    }
    m_stack = std::move(controllers);
    for (auto& c : m_stack)
        c->setParentViewController(this);
    transition(from, m_stack.empty() ? nullptr : m_stack.back(), animated, removed);
}

}
