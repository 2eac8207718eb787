#pragma once

#include "HXDatePickerScreen.h"

class DateController;

// Both reports are optional; the owner closes the screen on either.
class DateControllerDelegate {
public:
    virtual ~DateControllerDelegate() = default;
    virtual void dateControllerDidSelectDate(DateController&, Foundation::Date /*date*/) { }
    virtual void willDismissDateController(DateController&) { }
};

// Choosing one date or time: Done reports the picker's date, Cancel that the user gave up.
class DateController : public HXDatePickerScreen {
public:
    std::string className() const override { return "DateController"; }
    void rightNavigationButtonTapped() override
    {
        if (m_delegate)
            m_delegate->dateControllerDidSelectDate(*this, picker()->date());
    }
    void leftNavigationButtonTapped() override
    {
        if (m_delegate)
            m_delegate->willDismissDateController(*this);
    }
    DateControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(DateControllerDelegate* delegate) { m_delegate = delegate; }

private:
    DateControllerDelegate* m_delegate { nullptr };
};

class DateController_iPad : public DateController {
public:
    std::string className() const override { return "DateController_iPad"; }
};

// Kept upright, on the magazine's paper.
class DateController_iPhone : public DateController {
public:
    std::string className() const override { return "DateController_iPhone"; }
    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation o) override { return o == UI::InterfaceOrientation::Portrait; }
};
