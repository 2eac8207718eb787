#pragma once

#include <ui/Button.h>
#include <ui/Label.h>
#include <ui/TableViewCell.h>

#include <memory>
#include <string>

class HelpTitleCell;

// Told when the accessory button of a title row is tapped.
class HelpTitleCellDelegate {
public:
    virtual ~HelpTitleCellDelegate() = default;
    virtual void accessoryButtonTappedForCell(HelpTitleCell& cell) = 0;
};

// A row of a menu list: a bold purple title and an accessory button of its own at the right, whose
// tap goes to the delegate. The help menu and topic list use it, and the More menu's badge cell
// builds on it.
class HelpTitleCell : public UI::TableViewCell {
public:
    explicit HelpTitleCell(std::string reuseIdentifier);
    std::string className() const override { return "HelpTitleCell"; }
    std::string displayText() const override { return m_titleLabel->text(); }

    void setTitle(std::string const& title) { m_titleLabel->setText(title); }
    std::string const& title() const { return m_titleLabel->text(); }
    std::shared_ptr<UI::Label> const& titleLabel() const { return m_titleLabel; }
    std::shared_ptr<UI::Button> const& accessoryButton() const { return m_accessoryButton; }

    HelpTitleCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(HelpTitleCellDelegate* delegate) { m_delegate = delegate; }
    void accessoryButtonTapped();

    void layoutSubviews() override;
    void setHighlighted(bool highlighted, bool animated = false) override;
    void setSelected(bool selected, bool animated = false) override;

private:
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::Button> m_accessoryButton;
    std::shared_ptr<UI::ImageView> m_selectedBackground;
    HelpTitleCellDelegate* m_delegate { nullptr };
};
