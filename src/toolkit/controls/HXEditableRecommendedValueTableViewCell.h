/*
 * Declares a table row with an editable value and the delegate interface through which its owner
 * learns that editing has begun or ended. The owner fills in the labels and the field through the
 * references, sets the column widths and may limit the characters accepted. The widths are used in
 * layoutSubviews, and the character set is consulted on each proposed change.
 */
#pragma once

#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/TableViewCell.h>
#include <ui/TextField.h>

#include <optional>

class HXEditableRecommendedValueTableViewCell;

// Both callbacks have empty bodies, so an owner overrides only what it needs. The cell is passed
// along so that one delegate can serve several rows.
class HXEditableRecommendedValueTableViewCellDelegate {
public:
    virtual ~HXEditableRecommendedValueTableViewCellDelegate() = default;
    virtual void didBeginEditingInEditableRecommendedValueTableViewCell(HXEditableRecommendedValueTableViewCell&) { }
    virtual void didEndEditingInEditableRecommendedValueTableViewCell(HXEditableRecommendedValueTableViewCell&) { }
};

// A form row with the value in a framed box, a unit, and a recommended value after it.
class HXEditableRecommendedValueTableViewCell : public UI::TableViewCell, public UI::TextFieldDelegate {
public:
    HXEditableRecommendedValueTableViewCell(HXEditableRecommendedValueTableViewCellDelegate* delegate, std::string reuseIdentifier);
    ~HXEditableRecommendedValueTableViewCell() override;
    std::string className() const override { return "HXEditableRecommendedValueTableViewCell"; }

    // The constructor creates the field and both labels and nothing replaces them, so these
    // references stay valid for as long as the cell lives.
    UI::TextField& valueTextField() { return *m_valueTextField; }
    UI::Label& dimensionLabel() { return *m_dimensionLabel; }
    UI::Label& recommendedLabel() { return *m_recommendedLabel; }
    std::optional<std::string> const& validCharacterSet() const { return m_validCharacterSet; }
    void setValidCharacterSet(std::optional<std::string> set) { m_validCharacterSet = std::move(set); }
    // The width setters only store their values; the frames change at the next layout pass.
    void setLabelWidth(double width) { m_labelWidth = width; }
    void setValueWidth(double width) { m_valueWidth = width; }
    void setDimensionWidth(double width) { m_dimensionWidth = width; }
    void setRecommendedWidth(double width) { m_recommendedWidth = width; }
    void setDelegate(HXEditableRecommendedValueTableViewCellDelegate* delegate) { m_delegate = delegate; }

    void layoutSubviews() override;
    void textFieldDidBeginEditing(UI::TextField&) override;
    void textFieldDidEndEditing(UI::TextField&) override;
    bool shouldChangeCharactersInRange(UI::TextField&, UI::TextRange, std::string const& replacement) override;
    bool textFieldShouldReturn(UI::TextField& field) override;

private:
    std::shared_ptr<UI::TextField> m_valueTextField;
    std::shared_ptr<UI::ImageView> m_valueBackgroundImageView;
    std::shared_ptr<UI::Label> m_dimensionLabel;
    std::shared_ptr<UI::Label> m_recommendedLabel;
    std::optional<std::string> m_validCharacterSet;
    double m_labelWidth { 60 };
    double m_valueWidth { 100 };
    double m_dimensionWidth { 0 };
    double m_recommendedWidth { 0 };
    // Not owned: the delegate must outlive the cell or be cleared with setDelegate(nullptr), as
    // even the destructor may report an end of editing.
    HXEditableRecommendedValueTableViewCellDelegate* m_delegate { nullptr };
};
