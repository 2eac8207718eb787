/*
 * Declares a view that shows a fraction as a filled bar, redrawn when the fraction or the tint is
 * set.
 */
#pragma once

#include "View.h"

namespace UI {

// A bar filled to a fraction from 0 to 1.
class ProgressView : public View {
public:
    enum class Style { Default, Bar };
    explicit ProgressView(Style style = Style::Default);
    std::string className() const override { return "ProgressView"; }
    double progress() const { return m_progress; }
    void setProgress(double progress, bool animated = false);
    void setProgressTintColor(Color color);
    void draw(Painter& painter, Rect const& dirty) override;

protected:
    void describeDetails(std::string& line) const override;

private:
    Style m_style;
    // Stays within 0 to 1, since the setter clamps, so draw can multiply the width by it directly.
    double m_progress { 0 };
    Color m_tint { Color::rgb255(40, 110, 230) };
};

}
