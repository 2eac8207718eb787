#pragma once

#include <foundation/Value.h>

#include <functional>
#include <vector>

// Keeps the status bar's network-activity indicator on while any registered activity runs. A
// guarded singleton: alloc() refuses silently (gives null) and only manager() makes the one
// instance. The window's status bar draws the indicator; onIndicatorChange hears every change.
// Activities are values compared by equality. Main thread only.
class HXNetworkActivityManager {
public:
    static HXNetworkActivityManager& manager();
    static HXNetworkActivityManager* alloc() { return nullptr; }

    HXNetworkActivityManager(HXNetworkActivityManager const&) = delete;
    HXNetworkActivityManager& operator=(HXNetworkActivityManager const&) = delete;

    void addActivity(Foundation::Value activity);
    // Removes every entry equal to the activity.
    void removeActivity(Foundation::Value const& activity);

    std::vector<Foundation::Value> const& activities() const { return m_activities; }
    bool isNetworkActivityIndicatorVisible() const { return m_indicatorVisible; }

    std::function<void(bool visible)> onIndicatorChange;

private:
    static HXNetworkActivityManager* hiddenAlloc();
    HXNetworkActivityManager() = default;
    void hiddenInit() { m_activities.clear(); }
    void setIndicatorVisible(bool visible);

    std::vector<Foundation::Value> m_activities;
    bool m_indicatorVisible { false };
};
