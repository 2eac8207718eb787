#pragma once

#include <ui/Label.h>
#include <ui/View.h>

#include <memory>
#include <string>

// One cell of the month grid, 46 x 44 points: a day number (or two, "1/8", in a folded first row)
// over the cell picture, with the marks for practice, today and the selection.
class QZCalendarDayView : public UI::View {
public:
    static constexpr double Width = 46;
    static constexpr double Height = 44;

    explicit QZCalendarDayView(UI::Rect frame = {});
    std::string className() const override { return "QZCalendarDayView"; }
    std::string displayText() const override { return m_value; }

    std::string const& value() const { return m_value; }
    void setValue(std::string value);
    // A day of the grid's own month; greyed days of the neighbouring months are not active.
    bool active() const { return m_active; }
    void setActive(bool active);
    bool marked() const { return m_marked; }
    void setMarked(bool marked);
    bool today() const { return m_today; }
    void setToday(bool today);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    UI::Label const& label() const { return *m_label; }
    void draw(UI::Painter& painter, UI::Rect const& dirty) override;

protected:
    void describeDetails(std::string& line) const override;

private:
    void updateLabel();

    std::string m_value;
    bool m_active { true };
    bool m_marked { false };
    bool m_today { false };
    bool m_selected { false };
    std::shared_ptr<UI::Label> m_label;
};
