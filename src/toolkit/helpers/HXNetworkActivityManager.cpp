/*
 * Keeps the list of running activities and drives the application's indicator from whether that
 * list is empty. addActivity switches it on just before the first entry goes in, and
 * removeActivity switches it off when no entry is left.
 */
#include <helpers/HXNetworkActivityManager.h>

#include <ui/Application.h>

#include <algorithm>

HXNetworkActivityManager* HXNetworkActivityManager::hiddenAlloc()
{
    return new HXNetworkActivityManager();
}

HXNetworkActivityManager& HXNetworkActivityManager::manager()
{
    // Made on first use and kept for the whole process.
    static HXNetworkActivityManager* instance = [] {
        auto* made = hiddenAlloc();
        made->hiddenInit();
        return made;
    }();
    return *instance;
}

void HXNetworkActivityManager::addActivity(Foundation::Value activity)
{
    if (m_activities.empty())
        setIndicatorVisible(true);
    m_activities.push_back(std::move(activity));
}

void HXNetworkActivityManager::removeActivity(Foundation::Value const& activity)
{
    std::erase(m_activities, activity);
    if (m_activities.empty())
        setIndicatorVisible(false);
}

void HXNetworkActivityManager::setIndicatorVisible(bool visible)
{
    // Set before the listener is called, so a listener that asks for the state reads the new one.
    m_indicatorVisible = visible;
    UI::Application::shared().setNetworkActivityIndicatorVisible(visible);
    if (onIndicatorChange)
        onIndicatorChange(visible);
}
