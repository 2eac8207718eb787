#pragma once

#include "FastModeEditViewDelegate.h"

#include <ui/Button.h>
#include <ui/Label.h>
#include <ui/TextField.h>

#include <memory>
#include <string>

// The header of a list with a name: a caption, the name field, and add and edit buttons for the
// list below. The field's Done key only closes the keyboard.
class FastModeEditView : public UI::View, private UI::TextFieldDelegate {
public:
    static constexpr double Width = 320;
    static constexpr double Height = 90;

    FastModeEditView();
    // The frame is ignored: the header has its own size.
    explicit FastModeEditView(UI::Rect) : FastModeEditView() { }
    ~FastModeEditView() override;
    std::string className() const override { return "FastModeEditView"; }

    // The field is known by its label's text too.
    void setLabel(std::string const& text)
    {
        m_programNameLabel->setText(text);
        m_programNameTextField->setAccessibilityLabel(text);
    }
    void setValue(std::string const& value) { m_programNameTextField->setText(value); }
    std::string const& value() const { return m_programNameTextField->text(); }
    std::string const& programName() const { return value(); }
    bool isProgramNameEditing() const { return m_programNameTextField->isEditing(); }

    UI::Label& programNameLabel() const { return *m_programNameLabel; }
    UI::TextField& programNameTextField() const { return *m_programNameTextField; }
    UI::Button& addButton() const { return *m_addAsanasButton; }
    UI::Button& editButton() const { return *m_editAsanasButton; }

    FastModeEditViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(FastModeEditViewDelegate* delegate) { m_delegate = delegate; }

    void layoutSubviews() override;
    void touchesEnded(UI::Touch const& touch) override;

private:
    void textFieldDidBeginEditing(UI::TextField&) override;
    void textFieldDidEndEditing(UI::TextField&) override;
    bool textFieldShouldReturn(UI::TextField& field) override;

    std::shared_ptr<UI::Label> m_programNameLabel;
    std::shared_ptr<UI::TextField> m_programNameTextField;
    std::shared_ptr<UI::Button> m_addAsanasButton;
    std::shared_ptr<UI::Button> m_editAsanasButton;
    FastModeEditViewDelegate* m_delegate { nullptr };
};
