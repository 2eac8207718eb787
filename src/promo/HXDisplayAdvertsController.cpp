/*
 * Steps through the cached adverts, using an index into its own copy of the list. Each arrow press
 * moves the index, pulls it back into range, sets which arrows are visible and hands the advert to
 * the view. A finished download replaces the list under the page on show, so the index may be out
 * of range until the next press corrects it.
 */
#include "HXDisplayAdvertsController.h"

#include "HXAdvertService.h"
#include "HXDisplayAdvertsView.h"
#include "PromoSupport.h"

#include <ui/Application.h>

void HXDisplayAdvertsController::loadView()
{
    m_advertObjects = HXAdvertService::getAdverts();
    auto size = UI::Application::shared().screenSize();
    m_advertsView = std::make_shared<HXDisplayAdvertsView>(UI::Rect { 0, 0, size.width, size.height });
    m_advertsView->setDelegate(this);
    setView(m_advertsView);
    m_currentDisplayNumber = 0;
    showCurrent();
    // The first advert has nothing before it, and the right arrow needs at least a second one.
    m_advertsView->setLeftButtonVisible(false);
    m_advertsView->setRightButtonVisible(m_advertObjects.size() > 1);
}

bool HXDisplayAdvertsController::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    // The root controller's rule applies to this screen too; the identity check stops endless
    // recursion when this controller is itself the root.
    if (auto root = UI::Application::shared().rootViewController(); root && root.get() != this)
        return root->shouldAutorotateToInterfaceOrientation(orientation);
    return true;
}

void HXDisplayAdvertsController::showCurrent()
{
    // An empty cache shows the bare browser; the index never passes the list's end.
    if (m_advertObjects.empty())
        return;
    m_currentDisplayNumber = std::clamp(m_currentDisplayNumber, 0, int(m_advertObjects.size()) - 1);
    m_advertsView->setCurrentAdvertObject(m_advertObjects[size_t(m_currentDisplayNumber)]);
}

void HXDisplayAdvertsController::rightPressed()
{
    int last = int(m_advertObjects.size()) - 1;
    ++m_currentDisplayNumber;
    m_advertsView->setLeftButtonVisible(true);
    m_advertsView->setRightButtonVisible(true);
    // The list may have shrunk since the last press: from index 4 with two adverts left, 5 is
    // pulled back to 1 and the right arrow is hidden.
    if (m_currentDisplayNumber > last)
        m_currentDisplayNumber = last;
    if (m_currentDisplayNumber == last)
        m_advertsView->setRightButtonVisible(false);
    if (m_currentDisplayNumber <= 0)
        m_advertsView->setLeftButtonVisible(false);
    showCurrent();
}

void HXDisplayAdvertsController::leftPressed()
{
    int last = int(m_advertObjects.size()) - 1;
    --m_currentDisplayNumber;
    m_advertsView->setLeftButtonVisible(true);
    m_advertsView->setRightButtonVisible(true);
    if (m_currentDisplayNumber > last)
        m_currentDisplayNumber = last;
    if (m_currentDisplayNumber == last)
        m_advertsView->setRightButtonVisible(false);
    // With an empty list, last is -1, so this lower bound has to come after the upper one to leave
    // the index at 0.
    if (m_currentDisplayNumber < 0)
        m_currentDisplayNumber = 0;
    if (m_currentDisplayNumber == 0)
        m_advertsView->setLeftButtonVisible(false);
    showCurrent();
}

void HXDisplayAdvertsController::buyPressed()
{
    // The link comes from the advert on show, not from the list, which a download may have
    // replaced in the meantime.
    if (auto const& advert = m_advertsView->advertObject())
        PromoSupport::openServiceLink(advert->buyUrl, advert->buyLink);
}

void HXDisplayAdvertsController::backButtonPressed()
{
    dismissModalViewControllerAnimated(true);
    // The returned reference keeps this controller alive to the end of the method, even if the
    // delegate set was its last owner.
    auto self = HXAdvertService::removeDelegate(this);
    m_advertObjects.clear();
}

void HXDisplayAdvertsController::didDownloadedNewAdverts()
{
    m_advertObjects = HXAdvertService::getAdverts();
}
