#pragma once

#include <helpers/TypedNumber.h>
#include <ui/Label.h>
#include <ui/TableViewCell.h>
#include <ui/TextField.h>

#include <memory>
#include <optional>
#include <string>

class HXEditableValueTableViewCell;

class HXEditableValueTableViewCellDelegate {
public:
    virtual ~HXEditableValueTableViewCellDelegate() = default;
    virtual void didBeginEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell&) { }
    // The owner reads the value field's text here and stores it.
    virtual void didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell&) { }
};

// A form row: a caption, an editable value, an optional unit after it, an optional filter on typed
// characters, and automatic sizing of caption and value until a width is set.
class HXEditableValueTableViewCell : public UI::TableViewCell, public UI::TextFieldDelegate {
public:
    HXEditableValueTableViewCell(HXEditableValueTableViewCellDelegate* delegate, std::string reuseIdentifier);
    ~HXEditableValueTableViewCell() override;
    std::string className() const override { return "HXEditableValueTableViewCell"; }
    // Where the caption begins in the content view while the cell sizes itself.
    static constexpr double AutoSizedCaptionX = 5;

    UI::TextField& valueTextField() { return *m_valueTextField; }
    UI::Label& dimensionLabel() { return *m_dimensionLabel; }
    // The characters typing may insert (UTF-8); none means any.
    std::optional<std::string> const& validCharacterSet() const { return m_validCharacterSet; }
    void setValidCharacterSet(std::optional<std::string> set) { m_validCharacterSet = std::move(set); }
    // The form of number the value takes, key by key (TypedNumber::acceptsChange); none for a row
    // that takes text. A reused cell is given it anew with its row.
    std::optional<TypedNumber::Form> const& numberForm() const { return m_numberForm; }
    void setNumberForm(std::optional<TypedNumber::Form> form) { m_numberForm = form; }
    HXEditableValueTableViewCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(HXEditableValueTableViewCellDelegate* delegate) { m_delegate = delegate; }

    double labelWidth() const { return m_labelWidth; }
    void setLabelWidth(double width);
    double valueWidth() const { return m_valueWidth; }
    void setValueWidth(double width);
    double dimensionWidth() const { return m_dimensionWidth; }
    void setDimensionWidth(double width);
    bool autoSizes() const { return m_autoSizes; }

    void adjustSizes(bool atRest);
    void layoutSubviews() override;

    void textFieldDidBeginEditing(UI::TextField&) override;
    void textFieldDidEndEditing(UI::TextField&) override;
    bool shouldChangeCharactersInRange(UI::TextField&, UI::TextRange, std::string const& replacement) override;
    bool textFieldShouldReturn(UI::TextField& field) override;

private:
    std::shared_ptr<UI::TextField> m_valueTextField;
    std::optional<std::string> m_validCharacterSet;
    std::optional<TypedNumber::Form> m_numberForm;
    std::shared_ptr<UI::Label> m_dimensionLabel;
    HXEditableValueTableViewCellDelegate* m_delegate { nullptr };
    double m_labelWidth { 100 };
    double m_valueWidth { 300 };
    double m_dimensionWidth { 0 };
    bool m_autoSizes { true };
};
