#pragma once

// A toolkit container that screens name as their `hxParentViewController`: the toolkit navigation
// controller or the toolkit tab-bar controller. The container owns its screens; a screen only
// refers to its container, and the container clears that reference when it lets a screen go.
class HXParentContainer {
public:
    virtual ~HXParentContainer() = default;
};
