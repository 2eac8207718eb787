#pragma once

#include <ui/View.h>

#include <functional>

// A screen's root view that tells its screen about every touch that ends on it or on a subview
// that passes the touch up, as the screen's own touch handling would hear it.
class TouchReportingView final : public UI::View {
public:
    explicit TouchReportingView(UI::Rect frame = {}) : UI::View(frame) { }
    std::string className() const override { return "TouchReportingView"; }
    void touchesEnded(UI::Touch const&) override
    {
        // Held for the call: the screen may close and drop this view while it is told.
        auto self = weak_from_this().lock();
        if (auto report = onTouchEnded)
            report();
    }
    std::function<void()> onTouchEnded;
};
