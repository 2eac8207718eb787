#pragma once

#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/TableViewCell.h>
#include <ui/TextField.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class EditPoseCell;

class EditPoseCellDelegate {
public:
    virtual ~EditPoseCellDelegate() = default;
    virtual void didBeginDurationEditingInCell(EditPoseCell&) = 0;
    virtual void didEndDurationEditingInCell(EditPoseCell&) = 0;
};

// The row of one program step: the asana's thumbnail and Sanskrit name, and the step's value
// (seconds or breaths) with its unit, which becomes a numeric field while the table is editing.
// The field takes digits only; when the typing ends the delegate reads it and sets the value.
class EditPoseCell : public UI::TableViewCell, public UI::TextFieldDelegate {
public:
    explicit EditPoseCell(std::string reuseIdentifier = {});
    std::string className() const override { return "EditPoseCell"; }
    std::string displayText() const override { return m_sanskritNameLabel->text(); }

    void setThumbImage(UI::ImageRef image) { m_thumbImageView->setImage(std::move(image)); }
    // The picture of the file, decoded on a decode worker for the thumbnail's size; nothing shows
    // until it comes (and nothing at all without a file).
    void setThumbFile(std::optional<std::string> const& path) { m_thumbImageView->setImageFromFile(path, m_thumbImageView->bounds().size); }
    void setSanskritName(std::string name) { m_sanskritNameLabel->setText(std::move(name)); }
    void setDimensionText(std::string text) { m_dimensionLabel->setText(std::move(text)); }
    void setDuration(std::optional<int64_t> duration);
    std::optional<int64_t> duration() const { return m_duration; }

    // Shows the field (true) or the label (false).
    void setEditing(bool editing, bool animated = false) override;
    // The field gives up the keyboard, which commits what was typed.
    void endValueEditing();

    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;
    void layoutSubviews() override;

    EditPoseCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(EditPoseCellDelegate* delegate) { m_delegate = delegate; }

    // UI::TextFieldDelegate
    void textFieldDidBeginEditing(UI::TextField&) override;
    void textFieldDidEndEditing(UI::TextField&) override;
    bool textFieldShouldReturn(UI::TextField&) override;
    bool shouldChangeCharactersInRange(UI::TextField&, UI::TextRange, std::string const& replacement) override;

    UI::ImageView& thumbImageView() { return *m_thumbImageView; }
    UI::Label& sanskritNameLabel() { return *m_sanskritNameLabel; }
    UI::Label& durationLabel() { return *m_durationLabel; }
    UI::TextField& durationTextField() { return *m_durationTextField; }
    UI::Label& dimensionLabel() { return *m_dimensionLabel; }

private:
    void keepBackgroundOpaque();

    std::optional<int64_t> m_duration;
    std::shared_ptr<UI::ImageView> m_selectedBackground;
    std::shared_ptr<UI::ImageView> m_thumbImageView;
    std::shared_ptr<UI::Label> m_sanskritNameLabel;
    std::shared_ptr<UI::Label> m_durationLabel;
    std::shared_ptr<UI::TextField> m_durationTextField;
    std::shared_ptr<UI::Label> m_dimensionLabel;
    EditPoseCellDelegate* m_delegate { nullptr };
};
