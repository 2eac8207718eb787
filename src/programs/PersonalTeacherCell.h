#pragma once

#include "PersonalTeacherCellDelegate.h"

#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/TableViewCell.h>

#include <memory>
#include <string>

// A question row: the question's title on the left and the chosen answers on the right, on a white
// row that keeps its colour while it is selected. Used by the program finder and the own-asana form.
class PersonalTeacherCell : public UI::TableViewCell {
public:
    explicit PersonalTeacherCell(std::string reuseIdentifier);
    // The style is ignored.
    PersonalTeacherCell(Style, std::string reuseIdentifier) : PersonalTeacherCell(std::move(reuseIdentifier)) { }
    std::string className() const override { return "PersonalTeacherCell"; }

    // The widths of title and value follow their texts.
    void setTitle(std::string const& title)
    {
        m_titleLabel->setText(title);
        setNeedsLayout();
    }
    void setValue(std::string const& value)
    {
        m_valueLabel->setText(value);
        setNeedsLayout();
    }
    UI::Label& titleLabel() const { return *m_titleLabel; }
    UI::Label& valueLabel() const { return *m_valueLabel; }

    PersonalTeacherCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(PersonalTeacherCellDelegate* delegate) { m_delegate = delegate; }
    void accessoryButtonTapped();

    void layoutSubviews() override;
    void setHighlighted(bool highlighted, bool animated = false) override;
    void setSelected(bool selected, bool animated = false) override;

private:
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::Label> m_valueLabel;
    std::shared_ptr<UI::View> m_background;
    PersonalTeacherCellDelegate* m_delegate { nullptr };
};
