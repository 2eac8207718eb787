#include "OptionsCell.h"

#include "OptionsCellDelegate.h"
#include "UsersLook.h"

#include <ui/Image.h>
#include <ui/ImageView.h>

#include <algorithm>
#include <cmath>
#include <sstream>

OptionsCell::OptionsCell(std::string reuseIdentifier)
    : UI::TableViewCell(Style::Default, std::move(reuseIdentifier))
{
    auto selected = std::make_shared<UI::ImageView>(UI::Image::imageNamed("myprograms_selected_cell.png"));
    selected->setContentMode(UI::View::ContentMode::Bottom);
    setSelectedBackgroundView(selected);
    auto normal = UI::Image::imageNamed("asanabase_accessory_normal.png");
    m_accessoryButton = UI::Button::buttonWithType(UI::Button::Type::Custom);
    m_accessoryButton->setBackgroundImage(normal);
    m_accessoryButton->setBackgroundImage(UI::Image::imageNamed("asanabase_accessory_highlighted.png"), UI::Control::Highlighted);
    m_accessoryButton->setFrame({ 0, 0, normal ? normal->size().width : 29, normal ? normal->size().height : 29 });
    m_accessoryButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { accessoryButtonTapped(); });
    setAccessoryView(m_accessoryButton);
    m_titleLabel = UsersLook::makeLabel({}, "", UI::Font::boldSystemFont(16), UsersLook::LabelColour);
    m_valueLabel = UsersLook::makeLabel({}, "", UI::Font::systemFont(14), UI::Color::rgb255(70, 70, 70), UI::TextAlignment::Right);
    // Where title and value do not both fit on the row, each may take a second line and then shrink.
    for (auto const& label : { m_titleLabel, m_valueLabel }) {
        label->setNumberOfLines(2);
        label->setLineBreakMode(UI::LineBreakMode::WordWrap);
        label->setAdjustsFontSizeToFitWidth(true);
    }
    m_titleLabel->setMinimumFontSize(11);
    m_valueLabel->setMinimumFontSize(10);
    contentView().addSubview(m_titleLabel);
    contentView().addSubview(m_valueLabel);
}

void OptionsCell::accessoryButtonTapped()
{
    if (m_delegate)
        m_delegate->accessoryButtonTappedForCell(*this);
}

void OptionsCell::layoutSubviews()
{
    UI::TableViewCell::layoutSubviews();
    auto content = contentView().frame();
    if (auto const& accessory = accessoryView())
        content.size.width = accessory->frame().x() - content.x();
    contentView().setFrame(content);
    auto bounds = contentView().bounds();
    double titleWidth = m_titleLabel->font().sizeOfText(m_titleLabel->text()).width;
    // The title is as wide as its text and the value takes the rest, as long as that holds the
    // value's longest word; otherwise the value keeps that much (up to half the row) and the title
    // the rest ("Namen der Haltungen" beside "Englisch" in the 320-point popover).
    double room = std::max(0.0, bounds.width() - 10 - 5 - 5);
    double valueWidth = m_valueLabel->font().sizeOfText(m_valueLabel->text()).width;
    if (titleWidth + valueWidth > room) {
        double longestWord = 0;
        std::istringstream words(m_valueLabel->text());
        for (std::string word; words >> word;)
            longestWord = std::max(longestWord, m_valueLabel->font().sizeOfText(word).width);
        titleWidth = std::min(titleWidth, room - std::min(std::ceil(longestWord), room / 2));
    }
    m_titleLabel->setFrame({ bounds.x() + 10, bounds.y(), titleWidth, bounds.height() - 1 });
    double valueX = m_titleLabel->frame().maxX() + 5;
    m_valueLabel->setFrame({ valueX, bounds.y(), std::max(0.0, bounds.maxX() - 5 - valueX), bounds.height() - 1 });
}
