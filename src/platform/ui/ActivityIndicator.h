#pragma once

#include "View.h"

namespace UI {

// A spinner; the small white style is 20 x 20, the large white one 37 x 37. Hidden while stopped
// unless told otherwise.
class ActivityIndicator : public View {
public:
    enum class Style { WhiteLarge, White, Gray };

    explicit ActivityIndicator(Style style = Style::White);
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

protected:
    void describeDetails(std::string& line) const override;

private:
    Style m_style;
    Color m_color;
    bool m_animating { false };
    bool m_hidesWhenStopped { true };
};

}
