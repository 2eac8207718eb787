#pragma once

#include "TrimRange.h"
#include "View.h"

#include <functional>

namespace UI {

// A film's timeline with the part a trim keeps between two handles: the start handle at the left
// of that part, the end handle at its right, and a mark where the preview plays. A drag that starts
// on or near a handle moves it, as far as the range allows; the part left out is dimmed.
class MovieTrimView : public View {
public:
    enum class Handle { None, Start, End };
    static constexpr double HandleWidth = 16;
    // How far beside a handle (in points) a drag still takes it.
    static constexpr double HandleReach = 22;

    explicit MovieTrimView(Rect frame = {});
    std::string className() const override { return "MovieTrimView"; }

    TrimRange const& range() const { return m_range; }
    void setRange(TrimRange range);
    // Where the preview is, in seconds; the mark shows only inside the kept part.
    double position() const { return m_position; }
    void setPosition(double seconds);
    Handle draggedHandle() const { return m_drag; }

    // Where a time lies along the view, and the time at a place; the timeline runs between the
    // handles' room at either end.
    double xForTime(double seconds) const;
    double timeAtX(double x) const;
    Rect handleRect(Handle handle) const;

    // A handle moved (told at each step of the drag), and a drag that moved one ended.
    std::function<void(Handle)> onChange;
    std::function<void(Handle)> onChangeEnded;

    void touchesBegan(Touch const& touch) override;
    void touchesMoved(Touch const& touch) override;
    void touchesEnded(Touch const& touch) override;
    void touchesCancelled(Touch const& touch) override;
    bool keepsDrags() const override { return true; }
    void draw(Painter& painter, Rect const& dirty) override;

protected:
    void describeDetails(std::string& line) const override;

private:
    Rect track() const;

    TrimRange m_range;
    double m_position { 0 };
    Handle m_drag { Handle::None };
    // Where the touch held the handle, so that the handle does not jump under it.
    double m_grab { 0 };
};

}
