/*
 * Builds a caption and two buttons once in the constructor, then repositions the buttons on each
 * layout pass. A tap goes to whatever delegate is set at that moment, and is dropped when there is
 * none.
 */
#include "MusicTableHeaderView.h"

#include "ListHeaderButtons.h"

#include <foundation/Strings.h>

MusicTableHeaderView::MusicTableHeaderView()
    : UI::View({ 0, 0, Width, Height })
{
    setBackgroundColor(UI::Color::clear());
    m_titleLabel = std::make_shared<UI::Label>(bounds());
    // The label spans the whole header, so the caption is centred on the full width, not on the
    // space left of the buttons.
    m_titleLabel->setAutoresizingMask(UI::View::FlexibleSize);
    m_titleLabel->setBackgroundColor(UI::Color::clear());
    m_titleLabel->setTextAlignment(UI::TextAlignment::Center);
    m_titleLabel->setText(Foundation::Strings::localized("Playlists"));
    m_titleLabel->setFont(UI::Font::boldSystemFont(18));
    m_titleLabel->setTextColor(UI::Color::white());
    m_titleLabel->setShadow(UI::Color::black(), { 0, -1 });
    addSubview(m_titleLabel);

    m_addButton = ListHeaderButtons::makeAddButton();
    m_addButton->setAccessibilityLabel(Foundation::Strings::localized("AddPlaylistButtonName"));
    m_addButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) {
        if (m_delegate)
            m_delegate->addButtonTappedInMusicTableHeaderView(*this);
    });
    // Added after the label, which covers the same area, so the button is drawn above it.
    addSubview(m_addButton);
    m_editButton = ListHeaderButtons::makeEditButton();
    m_editButton->setAccessibilityLabel(Foundation::Strings::localized("EditPlaylistsButtonName"));
    m_editButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) {
        if (m_delegate)
            m_delegate->editButtonTappedInMusicTableHeaderView(*this);
    });
    addSubview(m_editButton);
}

void MusicTableHeaderView::layoutSubviews()
{
    ListHeaderButtons::place(*m_addButton, *m_editButton, bounds().height());
}
