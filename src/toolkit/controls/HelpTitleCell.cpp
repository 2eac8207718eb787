/*
 * Builds a table row from a background image for selection, an accessory button and a bold title.
 * The constructor makes all three, so the other methods use them without a null check. A tap runs
 * from the button through accessoryButtonTapped to the delegate, and each layout pass fits the
 * title into the space left of the button.
 */
#include "HelpTitleCell.h"

#include <ui/Color.h>
#include <ui/Font.h>
#include <ui/Image.h>
#include <ui/ImageView.h>

HelpTitleCell::HelpTitleCell(std::string reuseIdentifier)
    : UI::TableViewCell(UI::TableViewCell::Style::Default, std::move(reuseIdentifier))
{
    m_selectedBackground = std::make_shared<UI::ImageView>(UI::Image::imageNamed("myprograms_selected_cell.png"));
    m_selectedBackground->setContentMode(UI::View::ContentMode::Bottom);
    setSelectedBackgroundView(m_selectedBackground);

    auto normal = UI::Image::imageNamed("asanabase_accessory_normal.png");
    m_accessoryButton = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    m_accessoryButton->setBackgroundImage(normal, UI::Control::Normal);
    m_accessoryButton->setBackgroundImage(UI::Image::imageNamed("asanabase_accessory_highlighted.png"), UI::Control::Highlighted);
    // Without the image the button still gets a 29 by 29 frame, so there is something to tap.
    UI::Size size = normal ? normal->size() : UI::Size { 29, 29 };
    m_accessoryButton->setFrame({ 0, 0, size.width, size.height });
    // The button lives inside the cell, so the cell outlives every tap it reports.
    m_accessoryButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { accessoryButtonTapped(); });
    setAccessoryView(m_accessoryButton);

    m_titleLabel = std::make_shared<UI::Label>(UI::Rect {});
    m_titleLabel->setBackgroundColor(UI::Color::clear());
    m_titleLabel->setFont(UI::Font::boldSystemFont(16));
    m_titleLabel->setTextColor(UI::Color::rgb255(102, 47, 141));
    m_titleLabel->setAdjustsFontSizeToFitWidth(false);
    contentView().addSubview(m_titleLabel);
}

void HelpTitleCell::accessoryButtonTapped()
{
    // The delegate is a plain pointer the cell does not own; whoever sets it must clear it before
    // the delegate goes away.
    if (m_delegate)
        m_delegate->accessoryButtonTappedForCell(*this);
}

void HelpTitleCell::layoutSubviews()
{
    // The base runs first because the accessory's left edge is read below. With the content at x 0
    // and the accessory at 280, the content becomes 280 wide and the title 260, starting at 10.
    UI::TableViewCell::layoutSubviews();
    auto& content = contentView();
    UI::Rect frame = content.frame();
    if (auto const& accessory = accessoryView())
        frame.size.width = accessory->frame().origin.x - frame.origin.x;
    content.setFrame(frame);
    UI::Rect bounds = content.bounds();
    m_titleLabel->setFrame({ bounds.origin.x + 10, bounds.origin.y, bounds.size.width - 20, bounds.size.height - 1 });
}

void HelpTitleCell::setHighlighted(bool highlighted, bool animated)
{
    // The alpha follows the base call, so the image ends fully opaque whatever the base set.
    UI::TableViewCell::setHighlighted(highlighted, animated);
    m_selectedBackground->setAlpha(1);
}

void HelpTitleCell::setSelected(bool selected, bool animated)
{
    UI::TableViewCell::setSelected(selected, animated);
    m_selectedBackground->setAlpha(1);
}
