#pragma once

#include <ui/View.h>

// Two dashed lines across the view (13 points drawn, 7 left out): a brown one at y 0.5 and a white
// one at y 1.5. Clear background.
class MagazineSeparatorView : public UI::View {
public:
    explicit MagazineSeparatorView(UI::Rect frame = {});
    std::string className() const override { return "MagazineSeparatorView"; }
    void draw(UI::Painter& painter, UI::Rect const& dirty) override;
};
