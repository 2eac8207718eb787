/*
 * A table row that shows its ticked state purely through its accessory: one check mark view is
 * made with the cell and attached or detached, so there is no separate flag to keep in step.
 */
#include "SelectCell.h"

#include <ui/Font.h>
#include <ui/Image.h>

#include <algorithm>

SelectCell::SelectCell(std::string reuseIdentifier)
    : UI::TableViewCell(Style::Default, std::move(reuseIdentifier))
{
    setSelectionStyle(SelectionStyle::None);
    m_checkmarkImageView = std::make_shared<UI::ImageView>(UI::Image::imageNamed("myprograms_checkmark.png"));
    auto& label = textLabel();
    label.setAdjustsFontSizeToFitWidth(false);
    label.setFont(UI::Font::boldSystemFont(16));
    label.setTextColor(UI::Color::rgb255(102, 47, 141));
}

void SelectCell::setTitle(std::string const& title)
{
    textLabel().setText(title);
}

void SelectCell::check()
{
    setAccessoryView(m_checkmarkImageView);
}

void SelectCell::uncheck()
{
    setAccessoryView(nullptr);
}

void SelectCell::setExtraBadge(std::shared_ptr<UI::View> badge)
{
    if (m_extraBadgeImageView)
        m_extraBadgeImageView->removeFromSuperview();
    m_extraBadgeImageView = std::move(badge);
    if (m_extraBadgeImageView)
        addSubview(m_extraBadgeImageView);
}

void SelectCell::layoutSubviews()
{
    UI::TableViewCell::layoutSubviews();
    // Ends the content at the accessory's left edge, so a long title cannot run under the check
    // mark: content from 10 and an accessory at 250 give a width of 240, never less than 0.
    if (auto const& accessory = accessoryView(); accessory && !accessory->isHidden()) {
        UI::Rect content = contentView().frame();
        content.size.width = std::max(0.0, accessory->frame().minX() - content.minX());
        contentView().setFrame(content);
    }
}
