/*
 * Builds a table row whose accessory is a switch and passes the user's flips on. The switch's
 * ValueChanged target calls switchValueChanged, which hands the whole cell to the delegate, so the
 * receiver can tell rows apart and read the new state.
 */
#include "SwitchableCell.h"

#include "SwitchableCellDelegate.h"

#include <screens/TapSoundPlayer.h>
#include <ui/Font.h>

SwitchableCell::SwitchableCell(std::string reuseIdentifier)
    : UI::TableViewCell(Style::Default, std::move(reuseIdentifier))
{
    setSelectionStyle(SelectionStyle::None);
    m_switch = std::make_shared<UI::Switch>();
    m_switch->setOn(false);
    // The target captures a bare this because the cell owns the switch; an owning pointer would
    // form a cycle that keeps both alive.
    m_switch->addTarget(UI::Control::ValueChanged, [this](UI::Control&) { switchValueChanged(); });
    setAccessoryView(m_switch);
    auto& label = textLabel();
    label.setFont(UI::Font::boldSystemFont(16));
    label.setTextColor(UI::Color::rgb255(102, 47, 141));
    // Beside the switch a title has little room in a narrow popover: a second line, then a smaller font.
    label.setNumberOfLines(2);
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumFontSize(11);
}

void SwitchableCell::setTitle(std::string const& title)
{
    textLabel().setText(title);
    // The switch is known by its row's title.
    m_switch->setAccessibilityLabel(title);
}

void SwitchableCell::setOn(bool on)
{
    m_switch->setOn(on, false);
}

void SwitchableCell::switchValueChanged()
{
    TapSoundPlayer::playInstalledTap();
    if (m_delegate)
        m_delegate->valueChangedForCell(*this);
}

void SwitchableCell::setHighlighted(bool highlighted, bool animated)
{
    UI::TableViewCell::setHighlighted(highlighted, animated);
    // The base class runs first, so the alpha set here is the one that remains and the row's
    // background stays opaque.
    if (backgroundView())
        backgroundView()->setAlpha(1);
}

void SwitchableCell::setSelected(bool selected, bool animated)
{
    UI::TableViewCell::setSelected(selected, animated);
    if (backgroundView())
        backgroundView()->setAlpha(1);
}
