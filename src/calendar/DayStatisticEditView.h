#pragma once

#include "DayStatisticEditViewDelegate.h"

#include <ui/Button.h>
#include <ui/View.h>

#include <memory>

// The header of one practice in the day list, 320 x 40 points: no text, only the delete button at
// its right, standing on its bottom edge.
class DayStatisticEditView : public UI::View {
public:
    DayStatisticEditView();
    std::string className() const override { return "DayStatisticEditView"; }

    std::shared_ptr<UI::Button> const& deleteButton() const { return m_deleteButton; }
    DayStatisticEditViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(DayStatisticEditViewDelegate* delegate) { m_delegate = delegate; }

    void deleteButtonTapped();
    void layoutSubviews() override;

private:
    std::shared_ptr<UI::Button> m_deleteButton;
    DayStatisticEditViewDelegate* m_delegate { nullptr };
};
