/*
 * Takes its own view away after the screen it presented has closed. The flag carries that finding
 * from viewWillAppear, when the presented screen is still recorded, to viewDidAppear, when the
 * transition is over. On a first appearance with nothing presented the flag stays false and the
 * view remains.
 */
#include "HXModalViewControllerHolder.h"

#include <foundation/DeviceInfo.h>
#include <ui/View.h>

void HXModalViewControllerHolder::viewDidLoad()
{
    UI::ViewController::viewDidLoad();
    view()->setBackgroundColor(UI::Color::clear());
    m_isDismissed = false;
}

void HXModalViewControllerHolder::viewWillAppear(bool animated)
{
    UI::ViewController::viewWillAppear(animated);
    // Reappearing while a presented screen is still recorded means that screen is going away.
    if (modalViewController())
        m_isDismissed = true;
}

void HXModalViewControllerHolder::viewDidAppear(bool animated)
{
    UI::ViewController::viewDidAppear(animated);
    if (!m_isDismissed)
        return;
    // Cleared before the removal, so a holder that is shown again does not vanish at once.
    m_isDismissed = false;
    view()->removeFromSuperview();
}

bool HXModalViewControllerHolder::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    if (Foundation::DeviceInfo::isPad())
        return true;
    return orientation == UI::InterfaceOrientation::Portrait;
}
