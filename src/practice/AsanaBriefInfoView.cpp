/*
 * Shows an asana's two names and its description one below the other, with a mute button in the
 * top right corner. The constructor builds the labels at a working width of 700 points, setAsana
 * fills them and asks for a layout, and layoutSubviews gives each label its height and moves the
 * ones below it. A tap on the button is only passed on to the delegate, so its selected and hidden
 * states are the owner's to keep.
 */
#include "AsanaBriefInfoView.h"

#include <Asana.h>
#include <foundation/Strings.h>
#include <ui/Button.h>
#include <ui/Font.h>
#include <ui/Image.h>
#include <ui/Label.h>

#include <algorithm>
#include <cmath>

using UI::View;

namespace {

std::shared_ptr<UI::Label> makeLabel(UI::Rect frame, UI::Font font, UI::Color color)
{
    auto label = std::make_shared<UI::Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(UI::Color::clear());
    label->setAutoresizingMask(View::FlexibleWidth);
    return label;
}

}

// The labels take the view's width through their resizing masks and the button keeps to the right
// side, so a later setFrame by the owner reflows them. The button starts hidden and appears only
// when the owner shows it.
AsanaBriefInfoView::AsanaBriefInfoView()
{
    setFrame({ 0, 0, 700, 600 });
    double W = 700;
    m_sanskritLabel = makeLabel({ 0, 0, W - 40, 40 }, UI::Font::boldSystemFont(30), UI::Color::rgb255(255, 186, 0));
    m_sanskritLabel->setShadow(UI::Color::black(), { 0, -1 });
    // An own asana's names may be long: the Sanskrit name takes a second line and then shrinks, the
    // name wraps, and the description moves down below them.
    m_sanskritLabel->setNumberOfLines(2);
    m_sanskritLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    m_sanskritLabel->setAdjustsFontSizeToFitWidth(true);
    m_sanskritLabel->setMinimumFontSize(16);
    m_nameLabel = makeLabel({ 0, 40, W - 40, 22 }, UI::Font::systemFont(16), UI::Color::rgb255(252, 151, 221));
    m_nameLabel->setShadow(UI::Color::black(), { 0, -1 });
    m_nameLabel->setNumberOfLines(3);
    m_nameLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    m_infoLabel = makeLabel({ 0, 100, W, 0 }, UI::Font::systemFont(15), UI::Color::white());
    m_infoLabel->setNumberOfLines(0);
    m_infoLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    m_muteButton = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    auto normal = UI::Image::imageNamed("myprograms_program_mute_normal.png");
    if (normal)
        m_muteButton->setFrame({ 0, 0, normal->size().width, normal->size().height });
    m_muteButton->setBackgroundImage(normal, UI::Control::Normal);
    m_muteButton->setBackgroundImage(UI::Image::imageNamed("myprograms_program_mute_selected.png"), UI::Control::Selected);
    // The button's right edge stays on the view's: a wider picture than the tablet's 34 points would
    // reach past the popover.
    m_muteButton->setCenter({ W - std::max(17.0, m_muteButton->frame().width() / 2), 27 });
    m_muteButton->setAccessibilityLabel(Foundation::Strings::localized("AsanaVoiceButtonName"));
    m_muteButton->setAutoresizingMask(View::FlexibleLeftMargin);
    m_muteButton->setHidden(true);
    m_muteButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) {
        if (m_delegate)
            m_delegate->didTouchMuteButtonInAsanaBriefInfo(*this);
    });
    for (std::shared_ptr<View> view : std::initializer_list<std::shared_ptr<View>> { m_sanskritLabel, m_nameLabel, m_infoLabel, m_muteButton })
        addSubview(view);
}

// Takes null to empty all three labels. The same object set again returns early, so a change of
// its texts is not picked up that way.
void AsanaBriefInfoView::setAsana(std::shared_ptr<Asana> asana)
{
    if (asana == m_asana)
        return;
    m_asana = std::move(asana);
    m_sanskritLabel->setText(m_asana ? m_asana->localizedSanskritName() : std::string());
    m_nameLabel->setText(m_asana ? m_asana->localizedName() : std::string());
    m_infoLabel->setText(m_asana ? m_asana->localizedInformation() : std::string());
    setNeedsLayout();
}

// Measures at the width the label's frame has now, so the width must be final before this is
// asked. An empty text gives 0 instead of the height of a blank line.
double AsanaBriefInfoView::contentHeightOfLabel(UI::Label const& label)
{
    if (label.text().empty())
        return 0;
    return label.sizeThatFits({ label.frame().size.width, 2000 }).height;
}

// Works from top to bottom, as each label's place depends on the height of the one above. With
// names 40 and 22 high the description starts at 62 + 38 = 100; with names 70 and 40 high it
// starts at 110 + 38 = 148.
void AsanaBriefInfoView::layoutSubviews()
{
    View::layoutSubviews();
    auto sanskrit = m_sanskritLabel->frame();
    sanskrit.size.height = std::max(40.0, std::ceil(contentHeightOfLabel(*m_sanskritLabel)));
    m_sanskritLabel->setFrame(sanskrit);
    auto name = m_nameLabel->frame();
    name.origin.y = sanskrit.maxY();
    name.size.height = std::max(22.0, std::ceil(contentHeightOfLabel(*m_nameLabel)));
    m_nameLabel->setFrame(name);
    auto frame = m_infoLabel->frame();
    // The description keeps its place below a one-line name and moves down below a longer one.
    frame.origin.y = std::max(100.0, name.maxY() + 38);
    frame.size.height = contentHeightOfLabel(*m_infoLabel);
    m_infoLabel->setFrame(frame);
}
