#pragma once

#include "QZCalendarMonthView.h"
#include "QZCalendarMonthViewDelegate.h"
#include "QZCalendarViewDelegate.h"

#include <foundation/Value.h>
#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/ScrollView.h>

#include <array>
#include <memory>
#include <string>

// The month calendar control, 320 points wide: a header with the month's name and year, two arrows
// and the weekday names, and below it the grid of one month. It holds no data: it asks its delegate
// which days to mark and reports the touched day. Moving to another month slides the new grid in
// over one second (after a 0.1 s pause) while the old one fades, the two overlapping by the row of
// days they share; meanwhile the control takes no touches.
class QZCalendarView : public UI::View, public QZCalendarMonthViewDelegate {
public:
    static constexpr double Width = 320;
    static constexpr double HeaderHeight = 44;
    static constexpr double SlideDelay = 0.1;
    static constexpr double SlideDuration = 1.0;

    // Shows the current month; the frame's origin stays, its size becomes the control's own.
    QZCalendarView(UI::Rect frame, QZCalendarViewDelegate* delegate);
    std::string className() const override { return "QZCalendarView"; }

    QZCalendarViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(QZCalendarViewDelegate* delegate) { m_delegate = delegate; }
    Foundation::Date currentMonth() const { return m_currentMonth; }
    void setCurrentMonth(Foundation::Date month) { m_currentMonth = month; }
    std::string monthString() const { return m_titleLabel->text(); }
    void setMonthString(std::string text);

    // Asks the delegate for the current month's marks and builds its grid again; today stays
    // selected, no other day does.
    void reloadMarks();
    void leftButtonTapped();
    void rightButtonTapped();
    // To the previous and to the next month.
    void moveCalendarMonthsDown();
    void moveCalendarMonthsUp();
    // The end of a slide.
    void animationStopped();

    // The shown month's grid.
    QZCalendarMonthView* currentMonthView() const;
    bool isSliding() const { return m_sliding; }
    UI::Label const& titleLabel() const { return *m_titleLabel; }
    std::shared_ptr<UI::Button> const& leftButton() const { return m_leftButton; }
    std::shared_ptr<UI::Button> const& rightButton() const { return m_rightButton; }
    UI::ScrollView const& container() const { return *m_container; }
    UI::ImageView const& shadowImageView() const { return *m_shadowImageView; }
    // [spare, current month, spare]; the spares are the outgoing grid and an empty placeholder
    // (or an older grid) after a slide.
    std::array<std::shared_ptr<UI::View>, 3> const& deck() const { return m_deck; }

    void draw(UI::Painter& painter, UI::Rect const& dirty) override;

    // Reports of the current month's grid.
    void calendarMonthDateWasSelected(QZCalendarMonthView& monthView, std::string const& value) override;
    void calendarMonthPreviousMonthDayWasSelected(QZCalendarMonthView& monthView, std::string const& value) override;
    void calendarMonthNextMonthDayWasSelected(QZCalendarMonthView& monthView, std::string const& value) override;

private:
    void initialLoad();
    void loadButtons();
    void moveCalendarMonths(int direction);
    void arrowTapped(int direction);
    void monthDayTapped(QZCalendarMonthView& monthView, std::string const& value, int direction);
    // The control's height for a grid of that height; tells the delegate when it changes.
    void setGridHeight(double gridHeight);
    std::vector<int> marksFor(Foundation::Date month);

    QZCalendarViewDelegate* m_delegate { nullptr };
    Foundation::Date m_currentMonth;
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::Button> m_leftButton;
    std::shared_ptr<UI::Button> m_rightButton;
    std::shared_ptr<UI::ScrollView> m_container;
    std::shared_ptr<UI::ImageView> m_shadowImageView;
    std::array<std::shared_ptr<UI::View>, 3> m_deck;
    bool m_sliding { false };
};
