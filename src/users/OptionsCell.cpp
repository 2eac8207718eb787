#include "OptionsCell.h"

#include "OptionsCellDelegate.h"
#include "UsersLook.h"

#include <ui/Image.h>
#include <ui/ImageView.h>

#include <algorithm>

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
    m_titleLabel->setFrame({ bounds.x() + 10, bounds.y(), titleWidth, bounds.height() - 1 });
    double valueX = m_titleLabel->frame().maxX() + 5;
    m_valueLabel->setFrame({ valueX, bounds.y(), std::max(0.0, bounds.maxX() - 5 - valueX), bounds.height() - 1 });
}
