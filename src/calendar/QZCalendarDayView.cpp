/*
 * Shows one calendar cell as pictures, picked in draw from the today, selected and marked flags,
 * beneath a label with the day's text. A flag setter returns early when nothing changes and
 * otherwise asks for a redraw; the active flag also sets the label's opacity.
 */
#include "QZCalendarDayView.h"

#include <ui/Font.h>
#include <ui/Image.h>
#include <ui/Painter.h>

#include <algorithm>

QZCalendarDayView::QZCalendarDayView(UI::Rect frame)
    : UI::View(frame)
{
    setOpaque(true);
    // Insets of 4 points at the sides and 9 above and below leave 38 x 26 of a 46 x 44 cell; the
    // default empty frame would give negative sizes, hence the lower bound of 0.
    m_label = std::make_shared<UI::Label>(UI::Rect { 4, 9, std::max(0.0, frame.width() - 8), std::max(0.0, frame.height() - 18) });
    m_label->setAutoresizingMask(UI::View::FlexibleSize);
    m_label->setFont(UI::Font::boldSystemFont(22));
    m_label->setNumberOfLines(1);
    m_label->setTextAlignment(UI::TextAlignment::Center);
    m_label->setBackgroundColor(UI::Color::clear());
    // Two numbers ("30/31") are wider than the cell's label at 22 points.
    m_label->setAdjustsFontSizeToFitWidth(true);
    m_label->setMinimumFontSize(12);
    addSubview(m_label);
    // Called directly, since setActive(true) on a new cell returns before it sets the colour.
    updateLabel();
}

void QZCalendarDayView::setValue(std::string value)
{
    m_value = std::move(value);
    m_label->setText(m_value);
}

void QZCalendarDayView::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    updateLabel();
    setNeedsDisplay();
}

void QZCalendarDayView::setMarked(bool marked)
{
    if (marked == m_marked)
        return;
    m_marked = marked;
    setNeedsDisplay();
}

void QZCalendarDayView::setToday(bool today)
{
    if (today == m_today)
        return;
    m_today = today;
    setNeedsDisplay();
}

// Affects this cell alone; the month view deselects the former one.
void QZCalendarDayView::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setNeedsDisplay();
}

void QZCalendarDayView::updateLabel()
{
    m_label->setTextColor(UI::Color::white(1, m_active ? 1 : 0.5));
}

// Each picture at its own size at the cell's origin, in this order: the cell, the selection, the mark.
void QZCalendarDayView::draw(UI::Painter& painter, UI::Rect const&)
{
    auto drawAtOrigin = [&](char const* name) {
        if (auto image = UI::Image::imageNamed(name))
            painter.drawImage(*image, { 0, 0, image->size().width, image->size().height });
    };
    // Today's picture replaces the plain one, while selection and mark are laid over it, so one
    // cell can show all three.
    drawAtOrigin(m_today ? "calendar_day_today.png" : "calendar_day.png");
    if (m_selected)
        drawAtOrigin("calendar_day_selected.png");
    if (m_marked)
        drawAtOrigin("calendar_day_mark.png");
}

void QZCalendarDayView::describeDetails(std::string& line) const
{
    line += " \"" + m_value + "\"";
    if (!m_active)
        line += " inactive";
    if (m_marked)
        line += " marked";
    if (m_today)
        line += " today";
    if (m_selected)
        line += " selected";
}
