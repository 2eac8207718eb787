#pragma once

#include "View.h"

#include <optional>

namespace Foundation {
class Timer;
}

namespace UI {

// A spinner; the small white style is 20 x 20, the large white one 37 x 37. Hidden while stopped
// unless told otherwise. While it animates, its brightest spoke moves on one place about twelve
// times a second and only its own rect is drawn again. The next step is asked for by its drawing:
// hidden (itself or a view around it), covered, off the window or stopped, it is not drawn, so no
// timer runs and no frame is asked for until it is drawn again.
class ActivityIndicator : public View {
public:
    enum class Style { WhiteLarge, White, Gray };
    static constexpr int Spokes = 12;
    static constexpr double StepInterval = 1.0 / Spokes;

    explicit ActivityIndicator(Style style = Style::White);
    ~ActivityIndicator() override;
    std::string className() const override { return "ActivityIndicator"; }
    Style style() const { return m_style; }
    void setStyle(Style style);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool value);
    Color const& color() const { return m_color; }
    void setColor(Color color);
    void draw(Painter& painter, Rect const& dirty) override;
    // The spoke drawn brightest, 0 to Spokes - 1.
    int step() const { return m_step; }

protected:
    void describeDetails(std::string& line) const override;

private:
    void askForNextStep();
    void stopStepping();
    // In a window, shown with every view around it, and within the window's bounds.
    bool isShownInWindow() const;

    std::shared_ptr<Foundation::Timer> m_tick;
    // Run loop time of the last step taken.
    std::optional<double> m_lastStep;
    // Stopped, it looks as it always did: the last spoke brightest.
    int m_step { Spokes - 1 };
    Style m_style;
    Color m_color;
    bool m_animating { false };
    bool m_hidesWhenStopped { true };
};

}
