/*
 * Turns the two bar buttons of the date picker screen into calls on a delegate. The base class
 * adds Done on the right and Cancel on the left; the overrides here only report the tap and leave
 * the closing to the delegate. The date is read from the picker at the moment of the tap, so
 * turning the wheels alone reports nothing.
 */
#pragma once

#include "HXDatePickerScreen.h"

class HXDateController;

// Both reports are optional; the owner closes the screen on either.
class HXDateControllerDelegate {
public:
    virtual ~HXDateControllerDelegate() = default;
    virtual void dateControllerDidSelectDate(HXDateController&, Foundation::Date /*date*/) { }
    virtual void willDismissDateController(HXDateController&) { }
};

// Choosing one date or time: Done reports the picker's date, Cancel that the user gave up.
class HXDateController : public HXDatePickerScreen {
public:
    std::string className() const override { return "HXDateController"; }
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
    HXDateControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(HXDateControllerDelegate* delegate) { m_delegate = delegate; }

private:
    // Not owned: the owner must reset it before the delegate is destroyed. While it is null, both
    // buttons do nothing.
    HXDateControllerDelegate* m_delegate { nullptr };
};

class HXDateController_iPad : public HXDateController {
public:
    std::string className() const override { return "HXDateController_iPad"; }
};

// Accepts upright portrait alone and names only a portrait background.
class HXDateController_iPhone : public HXDateController {
public:
    std::string className() const override { return "HXDateController_iPhone"; }
    std::string portraitBackgroundImageName() const override { return "iphone_images/CommonBackground.png"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation o) override { return o == UI::InterfaceOrientation::Portrait; }
};
