#pragma once

#include <ui/Label.h>
#include <ui/View.h>

#include <memory>
#include <string>

// The title band of one position-type group in the asana base's grid. Always made 100 x 36; the
// screen sizes it when it hands it to the grid.
class SectionHeaderView final : public UI::View {
public:
    // The frame is ignored.
    explicit SectionHeaderView(UI::Rect frame = {});
    std::string className() const override { return "SectionHeaderView"; }

    void setText(std::string const& text) { m_label->setText(text); }
    UI::Label& label() const { return *m_label; }

private:
    std::shared_ptr<UI::Label> m_label;
};
